#!/usr/bin/env bash
# End to end: the counter's alerts, heard through ALSA. The "default" device of ALSA is pointed at a
# file (ALSA_CONFIG_PATH), so the installed program's alert sound lands there as raw samples.
#  1. A new order from the sandbox sounds the alert within one check.
#  2. A booking whose reply never came: the sandbox records the post and holds its reply, the
#     program is killed before it can mark the order, and started again with the platform healthy.
#     It must not post the order again; it sounds the alert instead, and acknowledging it asks
#     what to do ("Já está solicitado" marks the order).
#  3. The booked couriers followed: the first order's courier is named on its card within a minute
#     of its booking; a courier the platform cancels sounds the alert, and acknowledging it asks
#     whether to book another ("Solicitar de novo" books it once more).
#  4. The customer cancels a booked order at the marketplace: the program finds it at the next
#     check, rings, shows the card cancelled and, after the click, offers the platform's page.
# Usage: alerts.sh BUILD_DIR SANDBOX_EXECUTABLE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
sandbox=$2
work=$(mktemp -d)
shots="$build/tests/screenshots"
mkdir -p "$shots"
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
  echo "--- program log" >&2
  cat "$work/program.log" >&2 || true
  exit 1
}

courier=https://127.0.0.1:27801
marketplace=https://127.0.0.1:27802

# The alert as ALSA received it: raw samples in the sound's own format, 16-bit mono.
sound="$work/alert.raw"
wav="$(dirname "$0")/../../resources/sounds/novo-pedido.wav"
rate=$(soxi -r "$wav")
channels=$(soxi -c "$wav")
length=$(soxi -D "$wav")
cat >"$work/asound.conf" <<EOF
pcm.!default { type file; slave.pcm { type null }; file "$sound"; format "raw" }
EOF
export ALSA_CONFIG_PATH="$work/asound.conf"
# sox's statistics of the file: its length in seconds and its RMS amplitude.
sound_stat() { sox -t raw -r "$rate" -e signed-integer -b 16 -c "$channels" -L "$sound" -n stat 2>&1; }
stat_value() { sound_stat | sed -n "s/^$1: *//p"; }
# The whole sound, written and closed: the file holds at least its length and has stopped growing.
sound_played() {
  [ -s "$sound" ] || return 1
  local before
  before=$(stat -c %s "$sound")
  sleep 0.3
  [ "$before" = "$(stat -c %s "$sound")" ] &&
    awk -v have="$(stat_value 'Length (seconds)')" -v want="$length" 'BEGIN { exit !(have >= want - 0.05) }'
}
check_sound() {
  local have rms
  have=$(stat_value 'Length (seconds)')
  rms=$(stat_value 'RMS     amplitude')
  awk -v have="$have" -v want="$length" 'BEGIN { exit !(have >= want - 0.05 && have <= want + 0.25) }' ||
    fail "$1: $have s of sound, expected about $length s"
  awk -v rms="$rms" 'BEGIN { exit !(rms > 0.01) }' || fail "$1: the sound is silent (RMS $rms)"
  echo "$1: $have s of sound, RMS amplitude $rms"
}

install_program
# A stored sign-in and marketplace credentials, automatic dispatch on.
seed_sign_in 1

# The couriers twenty times faster: accepted 1.5 s after the booking, delivered 40 s later.
start_sandbox --initial-orders 0 --order-interval 0 --seed 5 --courier-speed 20

start_display
start_openbox

main_caption="Trevant - v5.6.0"
start_program() {
  "$work/Brisfold/Brisfold" >>"$work/program.log" 2>&1 &
  program=$!
  wait_for 30 has_window "$main_caption" || fail "no main window captioned '$main_caption'"
}
new_order() { curl -sfk -d '' "$marketplace/_sandbox/orders?kind=delivery" | sed -n 's/.*"order_id":"\([0-9]*\)".*/\1/p'; }
bookings_of() { curl -sfk "$courier/_sandbox/state" | grep -o "\"id_externo\":\"aiqfome $1\"" | wc -l; }
booked_once() { [ "$(bookings_of "$1")" = 1 ]; }
mark_of() { query "SELECT coalesce(ID_MCH, '') FROM PEDIDOS WHERE IDPEDIDO = '$1'"; }
courier_of() { query "SELECT coalesce(ENTREGADOR, '') FROM ENTREGAS WHERE IDPEDIDO = '$1' ORDER BY ID DESC LIMIT 1"; }
stage_of() { query "SELECT coalesce(ETAPA, '') FROM ENTREGAS WHERE IDPEDIDO = '$1' ORDER BY ID DESC LIMIT 1"; }
pending_of() { query "SELECT count(*) FROM SOLICITACOES_PENDENTES S JOIN PEDIDOS P ON P.ID = S.ID WHERE P.IDPEDIDO = '$1'"; }

# 1. A new order while the program runs: its alert within one check.
start_program
first=$(new_order)
[ -n "$first" ] || fail "the sandbox took no order"
wait_for 40 sound_played || fail "no alert sound within one check of order $first"
[ "$(query "SELECT count(*) FROM PEDIDOS WHERE IDPEDIDO = '$first'")" = 1 ] || fail "the alert sounded before order $first was stored"
check_sound "new order $first"
wait_for 10 booked_once "$first" || fail "order $first was not booked"
booked_at=$(date +%s)

# 2. A booking whose reply is held: on record at the platform, while the program still waits.
curl -sfk -o /dev/null -d '{"kind":"slow-reply","times":1,"delay_ms":20000,"path":"/api/integracao/abrirEntrega"}' \
  "$courier/_sandbox/fault" || fail "the sandbox took no fault"
second=$(new_order)
[ -n "$second" ] || fail "the sandbox took no order"
wait_for 40 booked_once "$second" || fail "order $second was not posted within one check"
[ "$(mark_of "$second")" = "" ] || fail "order $second is marked '$(mark_of "$second")' while its reply is held"
[ "$(pending_of "$second")" = 1 ] || fail "no record of order $second's post going out"
kill -KILL "$program"
wait "$program" 2>/dev/null || true
program=
curl -sfk -o /dev/null -X DELETE "$courier/_sandbox/fault" || fail "the fault was not cleared"

rm -f "$sound"
start_program
# The start's check finds the record without a mark: an alert, and no second post.
wait_for 40 sound_played || fail "no alert for order $second after the restart"
check_sound "booking of unknown outcome $second"
sleep 3 # the rest of the check
kill -0 "$program" || fail "the program ended"
[ "$(bookings_of "$second")" = 1 ] || fail "order $second has $(bookings_of "$second") bookings at the platform"
[ "$(mark_of "$second")" = "" ] || fail "order $second was marked '$(mark_of "$second")' without the user's word"
[ "$(pending_of "$second")" = 1 ] || fail "the record of order $second's post is gone"
[ "$(mark_of "$first")" = MACHINE ] || fail "order $first lost its mark"

# A click in the main window acknowledges; the question follows. Return or Escape would decide
# nothing ("Decidir depois"); "Já está solicitado", chosen by its button's key, marks the order.
main=$(window_named "$main_caption")
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 120)) click 1
wait_for 10 has_window Brisfold || fail "no question about order $second after the click"
sleep 0.5
import -window root "$shots/alerts-unknown-booking.png"
xdotool windowactivate --sync "$(window_named Brisfold)" 2>/dev/null || true
xdotool key alt+j
marked() { [ "$(mark_of "$second")" = MACHINE ] && [ "$(pending_of "$second")" = 0 ]; }
wait_for 10 marked || fail "\"Já está solicitado\" did not mark order $second (mark '$(mark_of "$second")', records $(pending_of "$second"))"
[ "$(bookings_of "$second")" = 1 ] || fail "order $second was posted again"
# 3. The couriers followed. The first order's courier was named within a minute of its booking.
named() { [ -n "$(courier_of "$first")" ]; }
wait_for $((booked_at + 60 - $(date +%s))) named || fail "no courier named for order $first within a minute of its booking (stage '$(stage_of "$first")')"
xdotool windowactivate --sync "$main" 2>/dev/null || true
sleep 1
import -window "$main" "$shots/e2e-courier-on-card.png"
echo "courier of order $first: $(courier_of "$first"), stage $(stage_of "$first")"
delivered() { [ "$(stage_of "$first")" = entregue ]; }
wait_for 90 delivered || fail "order $first's courier never delivered (stage '$(stage_of "$first")')"

# A new order, booked; its alert acknowledged; then the platform cancels its courier.
third=$(new_order)
[ -n "$third" ] || fail "the sandbox took no order"
wait_for 40 booked_once "$third" || fail "order $third was not booked"
followed() { [ -n "$(stage_of "$third")" ]; }
wait_for 10 followed || fail "order $third's booking was not kept"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 120)) click 1
sleep 1
rm -f "$sound"
curl -sfk -o /dev/null -d '{"kind":"cancelled","times":1,"reason":"Entregador indisponível"}' \
  "$courier/_sandbox/fault" || fail "the sandbox took no fault"
cancelled() { [ "$(stage_of "$third")" = cancelada ]; }
wait_for 40 cancelled || fail "order $third's cancellation was not seen (stage '$(stage_of "$third")')"
wait_for 15 sound_played || fail "no alert for the cancelled courier of order $third"
check_sound "courier of order $third cancelled by the platform"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 120)) click 1
wait_for 10 has_window Brisfold || fail "no question about order $third's cancelled courier"
sleep 0.5
import -window root "$shots/alerts-cancelled-courier.png"
xdotool windowactivate --sync "$(window_named Brisfold)" 2>/dev/null || true
xdotool key alt+s
rebooked() { [ "$(bookings_of "$third")" = 2 ]; }
wait_for 15 rebooked || fail "\"Solicitar de novo\" did not book order $third again ($(bookings_of "$third") bookings)"
[ "$(query "SELECT count(*) FROM ENTREGAS WHERE IDPEDIDO = '$third'")" = 2 ] || fail "the new courier of order $third is not kept as a booking of its own"
grep -q "aiqfome $third.*cancelada" "$work/Brisfold/log/"*.log 2>/dev/null || fail "no log line of order $third's cancellation"

# 4. A booked order cancelled by the customer at the marketplace. Its courier never comes, so the
#    order stays watched (a delivered one is not) and the platform's page is offered.
curl -sfk -o /dev/null -d '{"kind":"never-accepted","times":5}' "$courier/_sandbox/fault" ||
  fail "the sandbox took no fault"
fourth=$(new_order)
[ -n "$fourth" ] || fail "the sandbox took no order"
wait_for 40 booked_once "$fourth" || fail "order $fourth was not booked"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 120)) click 1
sleep 1
rm -f "$sound"
curl -sfk -o /dev/null -d '' "$marketplace/_sandbox/orders/$fourth/cancel" || fail "the sandbox did not cancel order $fourth"
kept_cancelled() { [ "$(query "SELECT count(*) FROM PEDIDOS_CANCELADOS P JOIN PEDIDOS O ON O.ID = P.PEDIDO WHERE O.IDPEDIDO = '$fourth'")" = 1 ]; }
# Asked about at most every two minutes: it was asked last by the check that imported it.
wait_for 160 kept_cancelled || fail "order $fourth's cancellation by the marketplace was not found"
wait_for 15 sound_played || fail "no alert for order $fourth cancelled by the marketplace"
check_sound "order $fourth cancelled by the marketplace"
sleep 2.5 # the board's refresh paints the card
import -window "$main" "$shots/e2e-order-cancelled.png"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 120)) click 1
wait_for 10 has_window Brisfold || fail "the platform's page was not offered for order $fourth"
sleep 0.5
import -window root "$shots/alerts-order-cancelled.png"
xdotool windowactivate --sync "$(window_named Brisfold)" 2>/dev/null || true
xdotool key alt+f
[ "$(bookings_of "$fourth")" = 1 ] || fail "order $fourth was booked again after its cancellation"

echo "PASS: alert sound of a new order; a booking of unknown outcome asked about, not posted twice;" \
  "the courier named on the card; a cancelled courier alerted and booked again;" \
  "an order cancelled by the customer alerted with the platform's page offered;" \
  "screenshots $shots/alerts-unknown-booking.png, e2e-courier-on-card.png, alerts-cancelled-courier.png," \
  "e2e-order-cancelled.png, alerts-order-cancelled.png"
