#!/usr/bin/env bash
# A counter's working day, compressed: the installed program under Xvfb and openbox, against the sandbox,
# through the day written in day.schedule (orders at a lunch and a dinner peak, the marketplace and the
# courier platform failing in their ways, automatic dispatch switched off for a while, couriers cancelled
# or never accepted, orders cancelled by the marketplace, the program killed and started again). At the
# end it prints a verdict table and writes it beside the screenshots; a failed line exits non-zero.
# Usage: day.sh BUILD_DIR SANDBOX_EXECUTABLE [MINUTES]
# MINUTES (default 30) is the length of the 12-hour day. Environment: BRISFOLD_SOAK_RESULTS (results
# folder, default BUILD_DIR/tests/soak-results), SEED (orders' customers and kill moments),
# ORDERS_PER_DAY (default 400 at 30 minutes, scaled to MINUTES), RSS_GROWTH_LIMIT_KB (default 65536).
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
rss_limit=${RSS_GROWTH_LIMIT_KB:-65536}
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

main_caption="Trevant - v5.6.0"
cpu_ticks=0 # of the starts already ended
starts=0
ended_alone=
start_program() {
  "$work/Brisfold/Brisfold" >>"$work/program.log" 2>&1 &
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
      timeout 5 xdotool windowactivate --sync "$(window_named Brisfold)" key Escape 2>/dev/null || true
      wait_for 3 bash -c "! xdotool search --onlyvisible --name '^Brisfold\$' >/dev/null 2>&1" || true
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
    note "SIGKILL; started again"
    start_program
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
has_table() { [ "$(query "SELECT count(*) FROM sqlite_master WHERE name = '$1'")" = 1 ]; }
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
cpu_ticks=$((cpu_ticks + $(program_ticks)))
rss_end=$(rss_kb)
[ "$starts" = "${rss_afternoon_start:-0}" ] || rss_afternoon= # not the same start: no comparison
shot verdict-board
kill -0 "$program" 2>/dev/null || ended_alone+="the last start ended by itself; "
cp "$work/program.log" "$results/program.log" 2>/dev/null || true
cp -r "$work/Brisfold/log" "$results/support-log" 2>/dev/null || true
cp "$work/courier.json" "$work/marketplace.json" "$results/"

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
line "processor time, all starts" "$(awk -v t="$cpu_ticks" -v hz="$hz" -v m="$minutes" \
  'BEGIN { printf "%.1f s (%.1f %% of one core over the day)", t / hz, 100 * t / hz / (m * 60) }')" 0
cat "$work/details" >>"$table" 2>/dev/null || true

cat "$table"
echo "screenshots, logs and the sandbox's records in $results"
[ "$failed" = 0 ] || exit 1
