#!/usr/bin/env bash
# The test suite again, built with the address and undefined-behaviour sanitizers (the compressed
# working day's short version too), and the
# threaded parts (the background call, the check's worker, the dispatch race, the shared
# connection) built with the thread sanitizer, after a canary proving that its suppressions still
# let our own races through. The presets asan-ubsan and tsan hold the build options;
# ASAN_BUILD_DIR and TSAN_BUILD_DIR override their folders (build-asan, build-tsan).
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
export QT_QPA_PLATFORM=offscreen

asan=${ASAN_BUILD_DIR:-build-asan}
cmake --preset asan-ubsan -B "$asan"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The compressed working day, its five-minute version, on the sanitizer build while the rest of this
# step builds and runs: it mostly waits for its schedule, so it starts as soon as the program and the
# sandbox are built. Its output follows once the rest is done.
cmake --build "$asan" -j"$(nproc)" --target Brisfold brisfold-sandbox database
soak_log=$asan/soak.log
setsid ctest --test-dir "$asan" --output-on-failure -L soak >"$soak_log" 2>&1 &
soak=$!
trap 'kill -- -$soak 2>/dev/null || kill $soak 2>/dev/null || true' EXIT
cmake --build "$asan" -j"$(nproc)"

ctest --test-dir "$asan" --output-on-failure -j2 --timeout 600 -LE "e2e|soak"

tsan=${TSAN_BUILD_DIR:-build-tsan}
threaded=(test_common test_cycle test_dispatch test_store test_supportlog)
cmake --preset tsan -B "$tsan"
cmake --build "$tsan" -j"$(nproc)" --target "${threaded[@]}" tsan_canary
# die_after_fork=0: the database tests start the sqlite3 shell from a process with threads.
# history_size=5: a queued call's slot object is often built long before it runs; without the
# stack that built it, the sanitizer cannot match the entry that forgives its hand-over.
tsan_options=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:history_size=5
tsan_options+=:suppressions=$here/scripts/sanitizers/tsan.supp

# The canary races a QThread worker against a slot on purpose. Unless that race is reported, the
# suppressions would hide races between our own threads too.
echo "== tsan_canary (its race must be reported)"
canary_log=$tsan/tsan_canary.log
if TSAN_OPTIONS=$tsan_options "$tsan/tests/sanitizers/tsan_canary" >"$canary_log" 2>&1 ||
  ! grep -q "WARNING: ThreadSanitizer: data race" "$canary_log" || ! grep -q "TsanCanary.cpp" "$canary_log"; then
  cat "$canary_log"
  echo "The thread sanitizer did not report the canary's race: scripts/sanitizers/tsan.supp hides it." >&2
  exit 1
fi

for t in "${threaded[@]}"; do
  echo "== $t (thread sanitizer)"
  TSAN_OPTIONS=$tsan_options "$(find "$tsan/tests" -type f -name "$t" -perm -u+x | head -n1)" --gtest_brief=1
done

echo "== the compressed working day (address and undefined-behaviour sanitizers)"
soak_status=0
wait "$soak" || soak_status=$?
trap - EXIT
cat "$soak_log"
exit "$soak_status"
