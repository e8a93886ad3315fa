#!/usr/bin/env bash
# A counter's working day, compressed: the installed program under Xvfb and openbox, against the sandbox,
# through the day written in day.schedule (orders at a lunch and a dinner peak, the marketplace and the
# courier platform failing in their ways, automatic dispatch switched off for a while, couriers cancelled
# or never accepted, orders cancelled by the marketplace, the program killed and started again). At the
# end it prints a verdict table and writes it beside the screenshots; a failed line exits non-zero.
# Usage: day.sh BUILD_DIR SANDBOX_EXECUTABLE [MINUTES]
# MINUTES (default 30) is the length of the 12-hour day. Environment: BRISFOLD_SOAK_RESULTS (results
# folder, default BUILD_DIR/tests/soak-results), SEED (orders' customers and kill moments),
# ORDERS_PER_DAY (default 400 at 30 minutes, scaled to MINUTES), RSS_GROWTH_LIMIT_KB (default 2048; a
# sanitizer build's quarantine needs more), UI_STALL_LIMIT_MS (default 20, the benchmarks' budget; a
# sanitizer build is slower), ANSWER_LIMIT_MS (default 100: the longest the program may take to answer
# a click or key, windows it opens included, and still feel instant). Run as root, the log folder is made read-only for a while by
# a read-only bind mount.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
build=$(cd "$1" && pwd)
sandbox=$2
minutes=${3:-30}
seed=${SEED:-$$}
RANDOM=$seed
results=${BRISFOLD_SOAK_RESULTS:-$build/tests/soak-results}
orders_per_day=${ORDERS_PER_DAY:-$((400 * minutes / 30))}
rss_limit=${RSS_GROWTH_LIMIT_KB:-2048}
stall_limit=${UI_STALL_LIMIT_MS:-20}
answer_limit=${ANSWER_LIMIT_MS:-100}
day_ms=$((minutes * 60000))
mkdir -p "$results"
rm -rf "$results"/day-*.png "$results/support-log" "$results/day-verdict.txt"
work=$(mktemp -d)
program=
pids=()
cleanup() {
  if [ -n "$program" ]; then kill -KILL "$program" 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if mountpoint -q "$work/Brisfold/log" 2>/dev/null; then umount "$work/Brisfold/log" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  cp "$work/program.log" "$results/program.log" 2>/dev/null || true
  exit 1
}
[[ $minutes =~ ^[0-9]+$ ]] && [ "$minutes" -gt 0 ] || fail "MINUTES must be a whole number above 0"
started=$SECONDS
note() { printf '[%s +%4ds] %s\n' "$(date +%H:%M:%S)" $((SECONDS - started)) "$*"; }

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
loopback_port() {
  local address=${1#https://}
  address=${address%%/*}
  [[ $address =~ ^(127\.0\.0\.1|localhost):([0-9]+)$ ]] || fail "$1 is not a loopback address with a port"
  echo "${BASH_REMATCH[2]}"
}
courier_port=$(loopback_port "$(cache_value BRISFOLD_COURIER_API_URL)")
marketplace_port=$(loopback_port "$(cache_value BRISFOLD_MARKETPLACE_API_URL)")
courier=https://127.0.0.1:$courier_port
marketplace=https://127.0.0.1:$marketplace_port

install_program
seed_sign_in 1
# Couriers four times faster than real life: a booking is still searching when the follow-up after its
# check asks about it (so "never accepted" can land), and one booked at lunch is delivered by dinner.
start_sandbox --courier-port "$courier_port" --marketplace-port "$marketplace_port" \
  --initial-orders 0 --order-interval 0 --seed "$seed" --courier-speed 4
start_display
start_openbox
# A process that only sleeps and notes its late wakes: what of a UI stall was the machine's.
canary=$build/tests/brisfold-clock-canary
if [ -x "$canary" ]; then
  "$canary" "$work/late-wakes" &
  pids+=($!)
else
  note "no $canary: UI stalls are judged without the machine's late wakes"
fi

main_caption="Trevant - v5.6.0"
cpu_ticks=0 # of the starts already ended
starts=0
ended_alone=
start_program() {
  # Each start's longest UI stall, from ten seconds after it, in its own file.
  BRISFOLD_REPORT_UI_STALLS="$work/stalls-$((starts + 1))" "$work/Brisfold/Brisfold" >>"$work/program.log" 2>&1 &
  program=$!
  starts=$((starts + 1))
  wait_for 60 has_window "$main_caption" || fail "no main window captioned '$main_caption'"
}
# user + system time of the running start, in clock ticks.
program_ticks() { awk '{ print $14 + $15 }' "/proc/$program/stat" 2>/dev/null || echo 0; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$program/status"; }
kill_program() {
  kill -0 "$program" 2>/dev/null || ended_alone+="start $starts ended by itself; "
  cpu_ticks=$((cpu_ticks + $(program_ticks)))
  kill -KILL "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  program=
}
shot() { import -window root "$results/day-$1.png" 2>/dev/null || note "no screenshot $1"; }
# "W H X Y" of a window's inside, in screen coordinates (xdotool's own answer counts openbox's title
# bar in).
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h, x, y }'
}
# Questions and messages over the window (captioned with the program's name) are left for later, as a
# busy counter would: Escape on each. One acknowledgement may ask several, one after another.
dismiss_question() {
  local i
  for ((i = 0; i < 12; i++)); do
    has_window Brisfold || return 0
    timeout 5 xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^Brisfold$' | tail -n1)" \
      key Escape 2>/dev/null || true
    sleep 0.7
  done
}

# The automatic dispatch box of the main window, ticked or not as asked, by a click as at the counter;
# the setting it saves is read back from the database.
dispatch_setting() { query "SELECT SOLICITACAOAUTOMATICO FROM CONFIGURACAO"; }
set_dispatch() {
  local want=$1 main attempt
  for ((attempt = 1; attempt <= 8; attempt++)); do
    [ "$(dispatch_setting)" = "$want" ] && return 0
    # A click in the window acknowledges a ringing alert first, and each acknowledgement may ask about
    # one booking (a courier cancelled, an unknown outcome): the counter leaves it for later ("Decidir
    # depois", Escape) and clicks again.
    if has_window Brisfold; then
      shot "question-$attempt-before-dispatch-$want"
      dismiss_question
    fi
    click_dispatch_box
    wait_for 2 test "$(dispatch_setting)" = "$want" && return 0
  done
  note "the clicks did not switch the automatic dispatch; set in the database and the program restarted"
  query "UPDATE CONFIGURACAO SET SOLICITACAOAUTOMATICO = $want"
  dispatch_by_restart=$((${dispatch_by_restart:-0} + 1))
  kill_program
  start_program
}
click_dispatch_box() {
  local main x y width
  main=$(window_named "$main_caption")
  timeout 5 xdotool windowactivate --sync "$main" 2>/dev/null || true
  # Where the window's inside starts (xdotool's own answer counts openbox's title bar in).
  read -r x y width < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ { x = $NF }
    /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } END { print x, y, w }')
  # The box sits left of the window's middle, under the company's city.
  xdotool mousemove $((x + width / 2 - ${DISPATCH_BOX_LEFT:-166})) $((y + ${DISPATCH_BOX_TOP:-138})) click 1
}

# Bookings by hand while the automatic dispatch is off: the first card's request picture opens the
# dispatch dialog, and its "Solicitar entrega" button books, as at the counter. Only when the first card
# (orders without a courier first, the newest first) is an order still to book: not cancelled by the
# marketplace, no booking of unknown outcome.
by_hand_tries=0 # with an order to book on the first card
by_hand_idle=0  # without
by_hand=()      # the orders booked through the dialog
has_table() { [ "$(query "SELECT count(*) FROM sqlite_master WHERE name = '$1'")" = 1 ]; }
first_card() {
  local cancelled="(SELECT NULL AS PEDIDO)" pending="(SELECT NULL AS ID)"
  has_table PEDIDOS_CANCELADOS && cancelled=PEDIDOS_CANCELADOS
  has_table SOLICITACOES_PENDENTES && pending=SOLICITACOES_PENDENTES
  query "SELECT ID || ' ' || IDPEDIDO FROM (SELECT * FROM PEDIDOS
      WHERE DATAHORA >= strftime('%Y-%m-%d %H:%M:%S', 'now', '-13 hours')
      ORDER BY CASE WHEN ID_MCH <> '' AND ID_MCH != '' THEN 1 ELSE 0 END, ID DESC LIMIT 1)
    WHERE COALESCE(ID_MCH, '') = '' AND ID NOT IN (SELECT PEDIDO FROM $cancelled)
      AND ID NOT IN (SELECT ID FROM $pending)"
}
# Bookings by hand so far; the dialog books whatever card is first when the click lands, which a
# check may have changed since the script looked.
manual_bookings() { if has_table ENTREGAS; then query "SELECT count(*) FROM ENTREGAS WHERE AUTOMATICA = 0"; else echo 0; fi; }
more_manual_than() { [ "$(manual_bookings)" -gt "$1" ]; }
no_window() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
book_by_hand() {
  local n=$1 i id number main mw mh mx my dialog dw dh dx dy before
  for ((i = 0; i < n; i++)); do
    dismiss_question
    id= number=
    read -r id number < <(first_card) || true
    if [ -z "$id" ]; then
      by_hand_idle=$((by_hand_idle + 1))
      note "by hand: the first card is no order to book"
      continue
    fi
    by_hand_tries=$((by_hand_tries + 1))
    before=$(manual_bookings)
    main=$(window_named "$main_caption")
    timeout 5 xdotool windowactivate --sync "$main" 2>/dev/null || true
    read -r mw mh mx my < <(client_geometry "$main")
    # The board keeps its current card in view as orders arrive above it: back to the top with the
    # wheel first. The request picture fills the right end of the first card, left of the scroll bar
    # (the notice line, when shown, moves the cards down by less than half a picture).
    # A notch moves one card; the board holds the orders of the last 13 hours.
    xdotool mousemove $((mx + mw / 2)) $((my + mh - 120)) click --repeat $(($(query "SELECT count(*) FROM PEDIDOS
      WHERE DATAHORA >= strftime('%Y-%m-%d %H:%M:%S', 'now', '-13 hours')") + 8)) --delay 3 4
    sleep 0.5
    xdotool mousemove $((mx + mw - 60)) $((my + 258)) click 1
    if ! wait_for 10 has_window "Solicitar entrega"; then
      shot "no-dispatch-dialog-$by_hand_tries"
      note "by hand: no dispatch dialog for order $number"
      continue
    fi
    dismiss_question # the click's acknowledgement may have asked something
    sleep 2          # the dialog's estimate
    dialog=$(window_named "Solicitar entrega")
    timeout 5 xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    read -r dw dh dx dy < <(client_geometry "$dialog")
    shot "dispatch-dialog-$by_hand_tries"
    # "Solicitar entrega", the wider of the two buttons at the dialog's foot.
    xdotool mousemove $((dx + dw * 69 / 100)) $((dy + dh - 36))
    sleep 0.2
    xdotool click 1
    if wait_for 20 more_manual_than "$before" && wait_for 10 no_window "Solicitar entrega"; then
      number=$(query "SELECT IDPEDIDO FROM ENTREGAS WHERE AUTOMATICA = 0 ORDER BY ID DESC LIMIT 1")
      by_hand+=("$number")
      note "by hand: order $number booked through the dialog"
    else
      shot "by-hand-not-booked-$by_hand_tries"
      note "by hand: order $number not booked through the dialog"
      dismiss_question
      has_window "Solicitar entrega" &&
        timeout 5 xdotool windowactivate --sync "$(window_named "Solicitar entrega")" key Escape 2>/dev/null || true
    fi
  done
}

# The support log's folder read-only for a while (a full disk, a backup holding it, a user's
# permissions): a read-only bind mount over it, made writable again after SECONDS.
log_readonly() {
  local folder="$work/Brisfold/log"
  if ! { mountpoint -q "$folder" || mount --bind "$folder" "$folder" 2>/dev/null; } ||
    ! mount -o remount,bind,ro "$folder" 2>/dev/null; then
    note "the log folder could not be made read-only (not root?)"
    return 0
  fi
  log_readonly_at=$(date +%s)
  log_readonly_seconds=$1
}
log_writable_again() {
  [ -n "${log_readonly_at:-}" ] || return 0
  mount -o remount,bind,rw "$work/Brisfold/log" || fail "the log folder could not be made writable again"
  log_writable_at=$(date +%s)
  log_readonly_at=
  note "log folder writable again"
}

# The schedule as "MILLISECONDS ACTION...", in order; kills moved by up to 1.5 % of the day either way.
schedule=$here/day.schedule
weights=$(awk '$2 == "orders" { s += $3 } END { print s + 0 }' "$schedule")
awk -v day="$day_ms" -v seed="$seed" '
  BEGIN { srand(seed) }
  /^[0-9.]+ / {
    at = $1 * day
    if ($2 == "kill") at += (rand() * 2 - 1) * 0.015 * day
    if (at < 0) at = 0
    $1 = ""
    printf "%d%s\n", at, $0
  }' "$schedule" | sort -n -s -k1,1 >"$work/events"

created="$work/created" # order ids, in the order the marketplace took them
cancelled="$work/cancelled"
: >"$created"
: >"$cancelled"
carry=0
add_orders() {
  local n id
  # The day's orders over the weights, the remainder carried to the next line.
  carry=$((carry + $1 * orders_per_day))
  n=$((carry / weights))
  carry=$((carry % weights))
  for ((; n > 0; n--)); do
    id=$(curl -sfk -d '' "$marketplace/_sandbox/orders?kind=delivery" | sed -n 's/.*"order_id":"\([^"]*\)".*/\1/p')
    [ -n "$id" ] || fail "the sandbox took no order"
    echo "$id" >>"$created"
  done
}
# The customer cancels one of the last orders the program imported, whose courier is still to come (an
# order the marketplace cancels before any check saw it is simply never imported).
cancel_orders() {
  local id i
  for ((i = 0; i < $1; i++)); do
    id=$(query "SELECT IDPEDIDO FROM PEDIDOS ORDER BY ID DESC LIMIT 8" | grep -xF -f "$created" |
      grep -vxF -f "$cancelled" | shuf -n1 --random-source=<(yes "$seed$i") || true)
    [ -n "$id" ] || return 0
    curl -sfk -o /dev/null -d '' "$marketplace/_sandbox/orders/$id/cancel" || fail "the sandbox did not cancel $id"
    echo "$id" >>"$cancelled"
  done
}
set_fault() {
  local url=$courier
  [ "$1" = marketplace ] && url=$marketplace
  if [ "$2" = clear ]; then
    curl -sfk -o /dev/null -X DELETE "$url/_sandbox/fault" || fail "the $1 fault was not cleared"
  else
    curl -sfk -o /dev/null -H 'Content-Type: application/json' -d "$2" "$url/_sandbox/fault" ||
      fail "the sandbox refused the $1 fault $2"
  fi
}

note "day of $minutes minutes, $orders_per_day orders, seed $seed, results in $results"
day_started_ms=$(($(date +%s%N) / 1000000))
start_program
rss_afternoon=
while read -r at action args; do
  now_ms=$(($(date +%s%N) / 1000000 - day_started_ms))
  if [ -n "${log_readonly_at:-}" ] && [ $((log_readonly_at + log_readonly_seconds)) -le $((day_started_ms / 1000 + at / 1000)) ]; then
    sleep $((log_readonly_at + log_readonly_seconds - $(date +%s) > 0 ? log_readonly_at + log_readonly_seconds - $(date +%s) : 0))
    log_writable_again
    now_ms=$(($(date +%s%N) / 1000000 - day_started_ms))
  fi
  if [ "$at" -gt "$now_ms" ]; then sleep "$(awk -v ms=$((at - now_ms)) 'BEGIN { printf "%.3f", ms / 1000 }')"; fi
  case $action in
  orders) add_orders "$args" ;;
  cancel)
    cancel_orders "$args"
    note "marketplace cancelled $args order(s)"
    ;;
  dispatch)
    set_dispatch "$([ "$args" = on ] && echo 1 || echo 0)"
    note "automatic dispatch $args"
    ;;
  kill)
    kill_program
    if [ "${args%% *}" = log-readonly ]; then
      # The start and its first checks without a writable log folder.
      log_readonly "$(awk -v f="${args#* }" -v d="$day_ms" 'BEGIN { printf "%d", f * d / 1000 }')"
      note "SIGKILL; started again with the log folder read-only for $log_readonly_seconds s"
    else
      note "SIGKILL; started again"
    fi
    start_program
    ;;
  book)
    book_by_hand "$args"
    ;;
  memory)
    rss_afternoon=$(rss_kb)
    rss_afternoon_start=$starts
    note "resident memory $rss_afternoon kB"
    ;;
  screenshot) shot "$args" ;;
  courier | marketplace)
    set_fault "$action" "$args"
    note "$action: $args"
    ;;
  *) fail "unknown action in the schedule: $action" ;;
  esac
done <"$work/events"
log_writable_again
set_fault courier clear
set_fault marketplace clear
note "day over: $(wc -l <"$created") orders; waiting for the last checks"

# Both services' records, read by the queries below with readfile().
snapshot() {
  curl -sfk -o "$work/courier.json" "$courier/_sandbox/state" &&
    curl -sfk -o "$work/marketplace.json" "$marketplace/_sandbox/state" || fail "the sandbox stopped answering"
}
orders_json="(SELECT json_extract(value,'$.order_id') AS id, json_extract(value,'$.cancelled') AS cancelled
  FROM json_each(readfile('$work/marketplace.json'),'$.orders') WHERE json_extract(value,'$.kind') = 'delivery')"
bookings_json="(SELECT substr(json_extract(value,'$.id_externo'), 9) AS id, json_extract(value,'$.etapa') AS etapa
  FROM json_each(readfile('$work/courier.json'),'$.bookings') WHERE json_extract(value,'$.id_externo') LIKE 'aiqfome %')"
# What became of each order: the first that applies.
outcome_sql() {
  local postings="(SELECT NULL AS ID WHERE 0)"
  has_table SOLICITACOES_PENDENTES && postings=SOLICITACOES_PENDENTES
  echo "(SELECT o.id AS id, CASE
      WHEN EXISTS (SELECT 1 FROM PEDIDOS_CANCELADOS c WHERE c.IDPEDIDO = o.id) THEN 'cancelled by the marketplace'
      WHEN EXISTS (SELECT 1 FROM ENTREGAS e WHERE e.IDPEDIDO = o.id) THEN 'booked'
      WHEN EXISTS (SELECT 1 FROM PEDIDOS p WHERE p.IDPEDIDO = o.id AND p.ID_MCH = 'JA ENTREGUE')
        OR EXISTS (SELECT 1 FROM HISTORICO_PEDIDOS h WHERE h.IDPEDIDO = o.id AND h.SEM_ENTREGADOR <> 0)
        THEN 'delivered without courier'
      WHEN EXISTS (SELECT 1 FROM PEDIDOS p JOIN $postings s ON s.ID = p.ID WHERE p.IDPEDIDO = o.id)
        OR EXISTS (SELECT 1 FROM HISTORICO_PEDIDOS h WHERE h.IDPEDIDO = o.id AND h.SEM_RESPOSTA <> 0)
        THEN 'unknown outcome'
      WHEN EXISTS (SELECT 1 FROM HISTORICO_PEDIDOS h WHERE h.IDPEDIDO = o.id AND h.RECUSAS <> 0) THEN 'refused'
      WHEN NOT EXISTS (SELECT 1 FROM PEDIDOS p WHERE p.IDPEDIDO = o.id) AND o.cancelled THEN 'cancelled before import'
      WHEN NOT EXISTS (SELECT 1 FROM PEDIDOS p WHERE p.IDPEDIDO = o.id) THEN 'not imported'
      ELSE 'no outcome' END AS outcome FROM $orders_json o)"
}
# Orders the marketplace cancelled after the import that the program has not noticed yet; the watch
# leaves out orders it knows delivered, so with $1 = undelivered only those it still had to ask about.
unseen_cancellations() {
  local delivered=
  [ "${1:-}" = undelivered ] &&
    delivered="AND o.id NOT IN (SELECT IDPEDIDO FROM ENTREGAS WHERE ETAPA = 'entregue')"
  query "SELECT count(*) FROM $orders_json o WHERE o.cancelled AND o.id IN (SELECT IDPEDIDO FROM PEDIDOS)
    AND o.id NOT IN (SELECT IDPEDIDO FROM $(has_table PEDIDOS_CANCELADOS && echo PEDIDOS_CANCELADOS ||
      echo '(SELECT NULL AS IDPEDIDO)')) $delivered"
}
settled() {
  snapshot
  [ "$(query "SELECT count(*) FROM $(outcome_sql) WHERE outcome IN ('not imported', 'no outcome')")" = 0 ] &&
    [ "$(unseen_cancellations undelivered)" = 0 ]
}
# The cancellation watch asks about each order at most every 2 minutes, a share of them per check.
wait_for 150 settled || note "some orders had no outcome, or cancellations were unseen, 150 s after the day"
sleep 5 # the follow-up round after the last check
snapshot
# The stalls of the day, before the report's window is opened for the verdict.
cat "$work"/stalls-*[0-9] >"$work/stalls" 2>/dev/null || true
cp "$work/stalls" "$results/ui-stalls.txt" 2>/dev/null || true
# Every gap over 10 ms, each start's in turn, for finding out what they were.
cat "$work"/stalls-*.each >"$work/stalls-each" 2>/dev/null || true
cp "$work/stalls-each" "$results/ui-stalls-each.txt"
touch "$work/late-wakes"
cp "$work/late-wakes" "$results/machine-late-wakes.txt"

cpu_ticks=$((cpu_ticks + $(program_ticks)))
rss_end=$(rss_kb)
[ "$starts" = "${rss_afternoon_start:-0}" ] || rss_afternoon= # not the same start: no comparison
shot verdict-board

# The day's report as the counter reads it: "Relatório do dia", the last entry of the board's menu,
# saved as CSV through its file dialog.
report_csv="$results/day-report.csv"
rm -f "$report_csv"
popups() {
  local w main
  main=$(printf '0x%x' "$(window_named "$main_caption")")
  for w in $(xwininfo -root -children | awk -v main="$main" '/\("Brisfold" "Brisfold"\)/ && $1 != main {print $1}'); do
    xwininfo -id "$w" | grep -q 'Map State: IsViewable' && echo "$w"
  done
}
has_popup() { [ -n "$(popups)" ]; }
export_report() {
  local main report
  dismiss_question
  main=$(window_named "$main_caption")
  timeout 5 xdotool windowactivate --sync "$main" 2>/dev/null || true
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + 200)) $((Y + 240)) click 3
  wait_for 5 has_popup || return 1
  sleep 0.3
  xdotool key Up Return
  wait_for 10 has_window "Relatório do dia" || return 1
  report=$(window_named "Relatório do dia")
  sleep 2 # the day read off the UI thread and shown
  shot report
  timeout 5 xdotool windowactivate --sync "$report" 2>/dev/null || true
  xdotool key alt+e
  wait_for 10 has_window "Exportar CSV" || return 1
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 5 "$report_csv"
  xdotool key Return
  wait_for 10 test -s "$report_csv" || return 1
  timeout 5 xdotool windowactivate --sync "$report" key Escape 2>/dev/null || true
}
export_report || { shot report-not-saved; note "the day's report was not saved"; }
kill -0 "$program" 2>/dev/null || ended_alone+="the last start ended by itself; "
cp "$work/program.log" "$results/program.log" 2>/dev/null || true
cp -r "$work/Brisfold/log" "$results/support-log" 2>/dev/null || true
cp "$work/courier.json" "$work/marketplace.json" "$results/"
query ".backup '$results/BANCO.db'" || note "the database was not copied"

# The verdict: one line per check, "ok" or "FAIL".
table="$results/day-verdict.txt"
failed=0
line() { # name, value, ok (0) or not
  local status=ok
  [ "$3" = 0 ] || { status=FAIL; failed=$((failed + 1)); }
  printf '| %-44s | %-60s | %-4s |\n' "$1" "$2" "$status" >>"$table"
}
{
  echo "Compressed day: $minutes min for 12 h, $(date '+%Y-%m-%d %H:%M'), $(nproc) cores, seed $seed," \
    "$((SECONDS - started)) s in all"
  printf '| %-44s | %-60s | %-4s |\n' Check Result ""
  printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..62})" "------"
} >"$table"

total=$(query "SELECT count(*) FROM $orders_json")
line "orders the marketplace sent" "$total ($(wc -l <"$cancelled") cancelled by it later)" \
  "$([ "$total" = "$(wc -l <"$created")" ] && echo 0 || echo 1)"
total_imported=$(query "SELECT count(*) FROM $orders_json o WHERE NOT o.cancelled OR o.id IN (SELECT IDPEDIDO FROM PEDIDOS)")
once=$(query "SELECT count(*) FROM $orders_json o WHERE (SELECT count(*) FROM PEDIDOS p WHERE p.IDPEDIDO = o.id AND p.ORIGEM = 1) = 1
  AND (SELECT count(*) FROM HISTORICO_PEDIDOS h WHERE h.IDPEDIDO = o.id) = 1")
lost=$(query "SELECT group_concat(id, ' ') FROM $orders_json o WHERE NOT o.cancelled AND o.id NOT IN (SELECT IDPEDIDO FROM PEDIDOS)")
twice=$(query "SELECT group_concat(IDPEDIDO, ' ') FROM (SELECT IDPEDIDO FROM PEDIDOS GROUP BY ORIGEM, IDPEDIDO HAVING count(*) > 1
  UNION ALL SELECT IDPEDIDO FROM HISTORICO_PEDIDOS GROUP BY IDPEDIDO HAVING count(*) > 1)")
line "stored once in PEDIDOS and HISTORICO_PEDIDOS" "$once of $total_imported${lost:+; lost: $lost}${twice:+; twice: $twice}" \
  "$([ "$once" = "$total_imported" ] && [ -z "$lost$twice" ] && echo 0 || echo 1)"
doubles=$(query "SELECT group_concat(id || ' x' || n, ' ') FROM (SELECT id, count(*) AS n FROM $bookings_json GROUP BY id HAVING n > 1)")
posts=$(query "SELECT count(*) FROM $bookings_json")
line "no order posted twice" "$posts bookings at the platform${doubles:+; twice: $doubles}" "$([ -z "$doubles" ] && echo 0 || echo 1)"
foreign=$(query "SELECT group_concat(DISTINCT id) FROM $bookings_json WHERE id NOT IN (SELECT id FROM $orders_json)")
line "bookings only for the marketplace's orders" "${foreign:-none foreign}" "$([ -z "$foreign" ] && echo 0 || echo 1)"
outcomes=$(query "SELECT group_concat(outcome || ' ' || n, ', ') FROM (SELECT outcome, count(*) AS n FROM $(outcome_sql) GROUP BY outcome ORDER BY n DESC)")
open=$(query "SELECT group_concat(id, ' ') FROM $(outcome_sql) WHERE outcome IN ('not imported', 'no outcome')")
cancelled_imported=$(query "SELECT count(*) FROM $orders_json o WHERE o.cancelled AND o.id IN (SELECT IDPEDIDO FROM PEDIDOS)")
unseen=$(unseen_cancellations)
unseen_open=$(unseen_cancellations undelivered)
line "marketplace cancellations the program saw" "$((cancelled_imported - unseen)) of $cancelled_imported imported orders$([ "$unseen" = 0 ] ||
  echo "; $((unseen - unseen_open)) delivered before the watch asked again")" "$([ "$unseen_open" = 0 ] && echo 0 || echo 1)"
refused_once=$(query "SELECT count(*) FROM HISTORICO_PEDIDOS WHERE RECUSAS <> 0")
line "every order accounted for" "$outcomes; $refused_once refused at least once" "$([ -z "$open" ] && echo 0 || echo 1)"
[ -z "$open" ] || echo "  without an outcome: $open" >>"$work/details"
unmarked=$(query "SELECT group_concat(b.id, ' ') FROM $bookings_json b WHERE b.id NOT IN (SELECT IDPEDIDO FROM ENTREGAS)
  AND b.id NOT IN (SELECT p.IDPEDIDO FROM PEDIDOS p WHERE p.ID IN $(has_table SOLICITACOES_PENDENTES && echo '(SELECT ID FROM SOLICITACOES_PENDENTES)' || echo '(SELECT NULL)'))")
line "every platform booking known to the program" "${unmarked:-all in ENTREGAS or asked about}" "$([ -z "$unmarked" ] && echo 0 || echo 1)"
stages=$(query "SELECT group_concat(etapa || ' ' || n, ', ') FROM (SELECT coalesce(ETAPA, '-') AS etapa, count(*) AS n FROM ENTREGAS GROUP BY 1 ORDER BY n DESC)")
line "couriers' stages as the program last saw them" "$stages" 0
integrity=$(query 'PRAGMA integrity_check' | tr '\n' ' ')
# The day's report against the platform's and the marketplace's own records.
figure() { tr -d '\r' <"$report_csv" 2>/dev/null | sed -n "s/^$1;//p" | head -n1; }
if [ -s "$report_csv" ]; then
  known="(SELECT * FROM $bookings_json WHERE id IN (SELECT IDPEDIDO FROM ENTREGAS))"
  platform_bookings=$(query "SELECT count(*) FROM $known")
  # The platform's value of each booking whose fee the program knows (a final value, or the dialog's
  # estimate; a cancelled courier without a final value costs nothing); the automatic bookings still
  # under way have none yet, and the report counts them apart.
  fee_known="(coalesce(e.VALOR_FINAL, '') <> '' OR (coalesce(e.ESTIMATIVA, '') <> '' AND coalesce(e.ETAPA, '') <> 'cancelada'))"
  platform_fees=$(query "SELECT printf('%.2f', coalesce(sum(CAST(json_extract(b.value,'$.valor') AS REAL)), 0))
    FROM json_each(readfile('$work/courier.json'),'$.bookings') b JOIN ENTREGAS e ON e.ID_MCH = json_extract(b.value,'$.id_mch')
    WHERE $fee_known")
  fee_unknown=$(query "SELECT count(*) FROM ENTREGAS e WHERE NOT $fee_known")
  platform_cancelled=$(query "SELECT count(*) FROM $known WHERE etapa = 'cancelada'")
  seen_cancelled=$((cancelled_imported - unseen))
  report_imported=$(figure "Pedidos importados")
  report_auto=$(figure "Entregadores solicitados automaticamente")
  report_hand=$(figure "Entregadores solicitados manualmente")
  report_fees=$(figure 'Taxas dos entregadores (R\$)' | tr , .)
  report_cancelled=$(figure "Cancelados pelo aiqfome")
  report_courier_cancelled=$(figure "Entregas canceladas pela Trevant")
  line "the day's report: orders imported" "$report_imported; the marketplace's $total_imported" \
    "$([ "$report_imported" = "$total_imported" ] && echo 0 || echo 1)"
  line "the day's report: couriers booked" "$report_auto automatically, $report_hand by hand; the platform's $platform_bookings" \
    "$([ "$((report_auto + report_hand))" = "$platform_bookings" ] && [ "$report_hand" = "${#by_hand[@]}" ] && echo 0 || echo 1)"
  line "the day's report: fees" "R\$ $report_fees; the platform's R\$ $platform_fees ($fee_unknown bookings without a fee yet)" \
    "$(awk -v a="$report_fees" -v b="$platform_fees" 'BEGIN { d = a - b; print (d < 0.005 && d > -0.005) ? 0 : 1 }')"
  line "the day's report: cancellations" "$report_cancelled by the marketplace, $report_courier_cancelled couriers by the platform; seen $seen_cancelled and $platform_cancelled" \
    "$([ "$report_cancelled" = "$seen_cancelled" ] && [ "$report_courier_cancelled" = "$platform_cancelled" ] && echo 0 || echo 1)"
else
  line "the day's report" "not saved through the window" 1
fi
line "bookings by hand through the dialog" "${#by_hand[@]} of $by_hand_tries${by_hand[*]:+ (${by_hand[*]})}; $by_hand_idle times no order to book" \
  "$([ "${#by_hand[@]}" = "$by_hand_tries" ] && echo 0 || echo 1)"
line "PRAGMA integrity_check" "$integrity" "$([ "$integrity" = "ok " ] && echo 0 || echo 1)"

logs=("$work"/Brisfold/log/*.log)
token=$(query 'SELECT coalesce(TOKEN, "") FROM CONFIGDELIVERY' 2>/dev/null || true)
key=$(sed -n 's/.*courierApiKey[^"]*"\([^"]*\)".*/\1/p' "$build/generated/BuildConfig.h")
secret=$(sed -n 's/.*marketplaceClientSecret[^"]*"\([^"]*\)".*/\1/p' "$build/generated/BuildConfig.h")
leaks=
for s in demo1234 aiqfome123 "$token" "$key" "$secret"; do
  [ -n "$s" ] && grep -qF -- "$s" "${logs[@]}" "$work/program.log" 2>/dev/null && leaks+="${s:0:4}… "
done
line "no secret in the support log" "${leaks:-none of the 2 passwords, token, key, secret}" "$([ -z "$leaks" ] && echo 0 || echo 1)"
unmentioned=0
while read -r id; do grep -qF "aiqfome $id" "${logs[@]}" || grep -qF "$id" "${logs[@]}" || unmentioned=$((unmentioned + 1)); done <"$created"
line "the support log mentions every order" "$(($(wc -l <"$created") - unmentioned)) of $(wc -l <"$created") ($(cat "${logs[@]}" | wc -l) lines)" \
  "$([ "$unmentioned" = 0 ] && echo 0 || echo 1)"
if [ -n "${log_writable_at:-}" ]; then
  # Lines written after the folder was writable again: the log took up the day where it was.
  after=$(cat "${logs[@]}" | awk -v t="$(date -d "@$log_writable_at" '+%H:%M:%S')" '$0 ~ /[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/ {
      match($0, /[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/); if (substr($0, RSTART, 8) > t) n++ } END { print n + 0 }')
  line "the log folder read-only for $log_readonly_seconds s" "the program ran on; $after lines after it was writable again" \
    "$([ "$after" -gt 0 ] && echo 0 || echo 1)"
fi
findings=$(grep -cE 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$work/program.log" 2>/dev/null || true)
line "no sanitizer finding" "${findings:-0} in the program's output" "$([ "${findings:-0}" = 0 ] && echo 0 || echo 1)"
line "starts, all ended by the kills" "$starts starts, ${dispatch_by_restart:-0} for the dispatch box${ended_alone:+; $ended_alone}" \
  "$([ -z "$ended_alone" ] && echo 0 || echo 1)"
if [ -n "$rss_afternoon" ]; then
  growth=$((rss_end - rss_afternoon))
  line "resident memory, afternoon to end" "$rss_afternoon kB -> $rss_end kB ($growth kB; limit $rss_limit)" \
    "$([ "$growth" -le "$rss_limit" ] && echo 0 || echo 1)"
else
  line "resident memory, afternoon to end" "not measured on the same start" 1
fi
hz=$(getconf CLK_TCK)
# The day's work against the twelve hours it stands for, as the idle budget counts a core's time.
line "processor time, all starts" "$(awk -v t="$cpu_ticks" -v hz="$hz" -v m="$minutes" \
  'BEGIN { printf "%.1f s: %.2f %% of one core over 12 h (%.1f %% over the run)", t / hz, 100 * t / hz / 43200, 100 * t / hz / (m * 60) }')" \
  "$(awk -v t="$cpu_ticks" -v hz="$hz" 'BEGIN { print (100 * t / hz / 43200 <= 1) ? 0 : 1 }')"
if [ -s "$work/stalls" ]; then
  read -r longest own at answer answered < <(awk '{ if ($2 > l) l = $2; if ($4 > o) { o = $4; t = $6 }
    if ($8 > a) { a = $8; at = $10 } } END { print l + 0, o + 0, t, a + 0, (at == "" ? "-" : at) }' "$work/stalls")
  # Each gap over 10 ms less what the machine took of it: the UI thread's waits for a processor, or
  # the time the reference process also woke late, whichever is longer (they may be the same time).
  # Gaps under 10 ms are not written down one by one; the longest of them counts as it is.
  read -r program_own program_at late_wakes late_most < <(awk -v wakes="$work/late-wakes" -v own="$own" -v at="$at" '
    function ms(t, f) { split(t, f, ":"); return f[1] * 3600000 + f[2] * 60000 + f[3] * 1000 }
    FILENAME == wakes { n++; woke[n] = ms($1); late[n] = $3; if ($3 > most) most = $3; next }
    $8 == "stall" {
      end = ms($1); start = end - $3; overlap = 0
      for (i = 1; i <= n; i++) {
        lo = woke[i] - late[i]; hi = woke[i]
        if (lo < start) lo = start
        if (hi > end) hi = end
        if (hi > lo) overlap += hi - lo
      }
      waits = $3 - $5
      left = $3 - (overlap > waits ? overlap : waits)
      if (left > best) { best = left; best_at = $1 }
    }
    END {
      if (own <= 10 || best == "") { best = own; best_at = at }
      else if (best < 10) { best = 10; best_at = "-" }
      printf "%.1f %s %d %.1f\n", best, best_at, n, most
    }' "$work/late-wakes" "$work/stalls-each")
  line "longest UI stall, all starts" "$program_own ms without the machine's share, at $program_at ($own ms without waits for a processor, $longest ms in all; the reference woke late $late_wakes times, at most $late_most ms); limit $stall_limit" \
    "$(awk -v o="$program_own" -v l="$stall_limit" 'BEGIN { print (o <= l) ? 0 : 1 }')"
  line "longest answer to a click or key" "$answer ms, at $answered (windows it opened included); limit $answer_limit" \
    "$(awk -v a="$answer" -v l="$answer_limit" 'BEGIN { print (a <= l) ? 0 : 1 }')"
else
  line "longest UI stall, all starts" "not measured" 1
fi
cat "$work/details" >>"$table" 2>/dev/null || true

cat "$table"
echo "screenshots, logs and the sandbox's records in $results"
[ "$failed" = 0 ] || exit 1
