# Shared by the end-to-end scripts. They set `build` and `sandbox` (their arguments), `work` (their
# temporary folder), `pids` (processes to end on exit) and `fail` before using these.

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 5; i++)); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}

# An X server of its own on a free display, and the program's runtime and configuration folders in
# the work folder, so that nothing of the machine's desktop is used or changed. The server picks its
# own display (-displayfd): a display number guessed here could be another run's, alive or ending.
# $1: the screen's size, 1280x800 unless given.
start_display() {
  local attempt xvfb
  for attempt in 1 2 3; do
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1280x800}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=($xvfb)
    if wait_for 10 test -s "$work/display"; then
      export DISPLAY=:$(<"$work/display")
      wait_for 10 xdpyinfo_quiet && break
    fi
    kill "$xvfb" 2>/dev/null || true
    ((attempt < 3)) || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  done
  export QT_QPA_PLATFORM=xcb # on the X server, even when the test run chose the offscreen platform
  export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/etc-xdg"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}

# openbox, a real window manager, on that display. Started again if it ends before it manages
# the screen.
start_openbox() {
  local attempt wm
  for attempt in 1 2 3; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm=$!
    pids+=($wm)
    # A loaded machine may take a while.
    wait_for 30 openbox_up_or_gone "$wm"
    kill -0 "$wm" 2>/dev/null && openbox_managing && return 0
    kill "$wm" 2>/dev/null || true
  done
  cat "$work/openbox.log" >&2
  fail "openbox did not start"
}
xdpyinfo_quiet() { xdpyinfo >/dev/null 2>&1; }
openbox_managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
openbox_up_or_gone() { openbox_managing || ! kill -0 "$1" 2>/dev/null; }

# The program folder installed from the build into $work/Brisfold; `db` is its database.
install_program() {
  cmake --install "$build" --prefix "$work/Brisfold" >/dev/null
  db="$work/Brisfold/BD/BANCO.db"
  [ -f "$db" ] || fail "the program folder has no database"
}

# A statement on the program's database, waiting out the program's own locks.
query() { sqlite3 -batch -noheader -cmd '.timeout 10000' "$db" "$@"; }

# The demo company's stored sign-in and board settings, automatic dispatch on ($1 = 1) or off (0);
# with the marketplace's credentials too unless $2 is "no-marketplace".
seed_sign_in() {
  query "INSERT INTO EMPRESA (AUTOCONNECT,EMAIL,SENHA) VALUES ('S','demo@brisfold.example','demo1234');"
  [ "${2:-}" = no-marketplace ] ||
    query "INSERT INTO CONFIGDELIVERY (IDORIGEM,ORIGEM,LOGIN,SENHA) VALUES (1,'AIQFOME','cantina.bella','aiqfome123');"
  query "INSERT INTO CONFIGURACAO VALUES ('PADRAO',$1,'30','Moto','Faturado','Não');"
}

# The sandbox with the given options, quiet, its output in $work/sandbox.log. Its banner comes
# after both ports are bound; a port taken by another run ends it instead.
start_sandbox() {
  "$sandbox" --quiet "$@" >"$work/sandbox.log" 2>&1 &
  sandbox_pid=$!
  pids+=("$sandbox_pid")
  if ! wait_for 10 sandbox_started || ! kill -0 "$sandbox_pid" 2>/dev/null; then
    cat "$work/sandbox.log" >&2
    fail "the sandbox did not start"
  fi
}
sandbox_started() { grep -qs "is running" "$work/sandbox.log" || ! kill -0 "$sandbox_pid" 2>/dev/null; }

# The visible window of that exact caption, if any.
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
has_window() { [ -n "$(window_named "$1")" ]; }
