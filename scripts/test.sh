#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step's start, so a slow run shows where its time went.
step() { echo "== $(date +%T) $*"; }
step setup
scripts/setup.sh
# Layout first: a few seconds, rather than a failure after the long build.
step layout
scripts/check-format.sh
scripts/check-layers.sh
step build
# A first build (a fresh clone) compiles in unity batches, as the sanitizer builds do: half the
# time. A build folder already there keeps its own settings, one file at a time for editing.
if [[ -e "${BUILD_DIR:-build}/CMakeCache.txt" ]]; then
  scripts/build.sh
else
  scripts/build.sh -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16
fi
export QT_QPA_PLATFORM=offscreen
step tests
# The compressed working day (label soak) runs on the sanitizer build, beside that step's other work.
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2 --timeout 300 -LE soak
# The same tests under the address, undefined-behaviour and thread sanitizers.
step sanitizers
scripts/test-sanitizers.sh
# Each fuzz target for a few seconds on its seed corpus.
step fuzz
scripts/fuzz.sh 5
# The Win32 side of the platform layer: cross-built with MinGW-w64, tested under Wine.
step windows
scripts/test-windows.sh
step done
