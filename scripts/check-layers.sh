#!/usr/bin/env bash
# Fails on an include against the layers below, on a loop between folders, and on SQL text outside
# store/. Tests, benchmarks, fuzz targets, the sandbox and the Windows test build are aside.
# BRISFOLD_LAYERS_ROOT checks another tree (the script's own test plants faults in a copy).
set -euo pipefail
root=${BRISFOLD_LAYERS_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# Which folders each folder may include, besides itself. Lowest layers first; nothing includes app/.
declare -A may=(
  [resources]=""
  [platform]="resources"
  [common]="platform"
  [store]="common"
  [supportlog]="common platform store"
  [ui]="common platform resources"
  [courier]="common store"
  [marketplace]="common store supportlog ui resources"
  [dispatch]="common platform store supportlog ui courier"
  [cycle]="common platform store supportlog courier marketplace dispatch"
  [board]="common platform store ui resources courier"
  [labels]="common platform store supportlog ui courier board"
  [report]="common platform store ui courier"
  [alerts]="common platform store supportlog ui resources courier marketplace dispatch cycle"
  [app]="common platform store supportlog ui resources courier marketplace dispatch cycle board labels alerts report"
)

failed=0
declare -A edges=()

for folder in "${!may[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    target=${text#*\"}
    target=${target%%/*}
    [ "$target" = "$folder" ] && continue
    # An include without a folder is of the same folder or generated (BuildConfig.h).
    [[ "${text#*\"}" == */* ]] || continue
    [ -n "${may[$target]+x}" ] || continue
    edges["$folder $target"]=1
    if [[ " ${may[$folder]} " != *" $target "* ]]; then
      echo "layers: $file:$line includes $target/ from $folder/, which may include only: ${may[$folder]:-nothing}"
      failed=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$folder" || true)
done

# A loop between folders, whatever the table says.
declare -A state=()
visit() {
  local node=$1 path=$2 edge next
  state[$node]=open
  for edge in "${!edges[@]}"; do
    [ "${edge%% *}" = "$node" ] || continue
    next=${edge#* }
    if [ "${state[$next]:-}" = open ]; then
      echo "layers: a loop between folders: $path -> $next"
      failed=1
    elif [ -z "${state[$next]:-}" ]; then
      visit "$next" "$path -> $next"
    fi
  done
  state[$node]=done
}
for folder in "${!may[@]}"; do
  [ -z "${state[$folder]:-}" ] && visit "$folder" "$folder"
done

# SQL statements belong to store/.
sql='"[^"]*\b(SELECT[[:space:]].*[[:space:]]FROM|INSERT[[:space:]]+(OR[[:space:]]+[A-Z]+[[:space:]]+)?INTO|UPDATE[[:space:]]+[A-Za-z_.]+[[:space:]]+SET|DELETE[[:space:]]+FROM|CREATE[[:space:]]+(TEMP[[:space:]]+)?TABLE)\b'
for folder in "${!may[@]}"; do
  [ "$folder" = store ] && continue
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    echo "layers: SQL outside store/: $hit"
    failed=1
  done < <(grep -rnE --include='*.h' --include='*.cpp' "$sql" "$folder" || true)
done

if [ "$failed" -ne 0 ]; then
  echo "layers: see docs/architecture.md for what each folder may include"
  exit 1
fi
echo "layers: every include points down, no loop between folders, SQL only in store/"
