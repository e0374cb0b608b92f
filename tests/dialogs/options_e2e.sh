#!/usr/bin/env bash
# tarnix --options as a player meets it, on an X display of its own (Xvfb), driven
# with xdotool: the launcher opens the options dialog and Escape leaves it without
# saving; keys and buttons pressed on the real display bind in the key dialog; a
# choice saved with "Salva Impostazioni" starts the game with it.
# Usage: options_e2e.sh PROGRAM_FOLDER TARNIX_DIALOGSHOTS
set -euo pipefail
dist="$(cd "$1" && pwd)"
dialogshots="$2"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done

# A display of its own, so focus and key presses are not shared with tests running
# beside it; the server picks a free display number itself (-displayfd), which
# parallel test runs cannot both be given.
folder="$(mktemp -d)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$folder"; }
trap cleanup EXIT
unset XAUTHORITY WAYLAND_DISPLAY
# -noreset: an X server resets when its last client goes (the launcher's dialog closing,
# between two steps here), and refuses connections while it does, which a loaded
# machine stretches into "could not connect to display" for the next program.
# The server is ready once it answers a client, not when it has written its number: on a
# loaded machine that can take many seconds. Two servers started at once can also race
# for one display number (another suite's xvfb-run beside this one), and the loser dies:
# only then is a new server started, never around a failed check of the test itself.
start_display() {
  local xvfb
  : >"$folder/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/xvfb.log" &
  xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 1 600); do
    kill -0 "$xvfb" 2>/dev/null || return 1
    if [ -s "$folder/display" ]; then
      DISPLAY=":$(head -n 1 "$folder/display")" xdotool getdisplaygeometry >/dev/null 2>&1 && {
        export DISPLAY=":$(head -n 1 "$folder/display")"; XVFB_PID=$xvfb; return 0; }
    fi
    sleep 0.1
  done
  return 1
}
started=""
for _ in 1 2 3; do start_display && { started=1; break; }; done
[ -n "$started" ] || { echo "FAIL: Xvfb did not start"; cat "$folder/xvfb.log"; exit 1; }

export TARNIX_WINDOWED=1 TARNIX_NO_MESSAGEBOX=1 ALSOFT_DRIVERS=null LP_NUM_THREADS=2
unset QT_QPA_PLATFORM SDL_VIDEODRIVER
caption="Morvane - Opzioni Grafiche"
fail() {   # on stderr, so it is seen from inside $(...) too
  exec >&2
  echo "FAIL: $*"
  kill -0 "$XVFB_PID" 2>/dev/null || { echo "the display server $DISPLAY has died:"; cat "$folder/xvfb.log"; }
  echo "windows shown: $(xdotool search --onlyvisible --name . 2>/dev/null | while read -r id; do
    printf '"%s" ' "$(xdotool getwindowname "$id" 2>/dev/null)"; done)"
  for f in "$folder"/*.err; do [ -s "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; }; done
  exit 1
}

# The programs are copied: the program folder is where the running file really is,
# and the test's saves must not reach build/dist.
for f in "$dist"/*; do
  case "$(basename "$f")" in
    tarnix|Morvane|Save) cp -r "$f" "$folder/" ;;
    *) ln -s "$f" "$folder/" ;;
  esac
done
settings="$folder/Save/ImpGrafiche.txt"
cp "$settings" "$folder/shipped.txt"

window() {   # waits up to $2 seconds for a shown window with the caption $1, prints its id
  local id
  for _ in $(seq 1 $(($2 * 10))); do
    id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)" || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
focus() {   # a window just mapped may refuse the focus for a moment
  for _ in $(seq 1 50); do xdotool windowfocus --sync "$1" 2>/dev/null && return 0; sleep 0.1; done
  fail "window $1 does not take the focus"
}
shown_after() {   # caption, then a command: runs it until the window shows (5 tries)
  local caption="$1" id
  shift
  for _ in 1 2 3 4 5; do
    "$@"
    id="$(window "$caption" 3)" && { echo "$id"; return 0; }
  done
  return 1
}
gone() {   # waits up to 5 seconds until no window shows the caption
  for _ in $(seq 1 50); do xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0; sleep 0.1; done
  return 1
}

echo "the launcher opens the options dialog; Escape leaves it and writes nothing"
"$folder/Morvane" 2>"$folder/launcher.err" || fail "the launcher did not start"
w="$(window "$caption" 60)" || fail "no window \"$caption\""
for attempt in 1 2 3 4 5; do
  focus "$w"
  sleep 0.5
  xdotool key Escape
  gone "$caption" && break
  [ "$attempt" = 5 ] && fail "the dialog stayed open after Escape"
done
cmp -s "$settings" "$folder/shipped.txt" || fail "leaving the dialog changed the settings file"

echo "keys and buttons pressed on the display bind in the key dialog"
# Where the controls sit, laid out by the dialogs' own code on this display.
"$dialogshots" --where >"$folder/where" 2>/dev/null || fail "tarnix-dialogshots --where failed"
at() { awk -v w="$1" -v n="$2" '$1 == w && $2 == n { print $3, $4 }' "$folder/where"; }
click() {   # window id, dialog, control, button
  # shellcheck disable=SC2046
  xdotool mousemove --window "$1" $(at "$2" "$3") click "$4"
}
answer() {   # Enter answers the question on its way down; it is let go over the key dialog
  local box
  box="$(window "Morvane" 3)" || fail "no question after a click on an action"
  focus "$box"
  xdotool keydown Return
  sleep 0.3
  focus "$1"
  sleep 0.2
  xdotool keyup Return
  sleep 0.3
}
"$folder/tarnix" --options 2>"$folder/keys.err" &
pids+=($!)
options=$!
w="$(window "$caption" 60)" || fail "no window \"$caption\""
press() {   # window id, dialog, control: focus and click (again, when a try is lost)
  focus "$1"
  sleep 0.3
  click "$1" "$2" "$3" 1
}
keys="$(shown_after "Morvane - Configurazione Tasti" press "$w" Opzioni Command3)" ||
  fail "\"Configura Tasti\" opened no key dialog"
shown_after "Morvane" press "$keys" Tasti Label2 >/dev/null || fail "no question after a click on \"Avanti:\""
answer "$keys"
xdotool keydown q; sleep 0.1; xdotool keydown a; sleep 0.1; xdotool keyup q; sleep 0.1; xdotool keyup a
sleep 0.3
shown_after "Morvane" press "$keys" Tasti Label9 >/dev/null || fail "no question after a click on \"Fuoco Arma Destra\""
answer "$keys"
xdotool mousemove --window "$keys" 20 20 click 3
sleep 0.3
click "$keys" Tasti Command1 1
w="$(window "$caption" 30)" || fail "saving the keys did not return to the options dialog"
[ "$(tr -d '\r' <"$folder/Save/Tasti.txt" | tr '\n' '|')" = " 16 | 208 | 203 | 205 | 157 | 1 | 1 | 2 | 25 | 63 | 66 |" ] ||
  fail "the bindings file holds $(tr -d '\r' <"$folder/Save/Tasti.txt" | tr '\n' '|'), not Q and the right button"
for attempt in 1 2 3 4 5; do
  focus "$w"
  sleep 0.5
  xdotool key Escape
  gone "$caption" && break
  [ "$attempt" = 5 ] && fail "the dialog stayed open after Escape"
done
wait "$options" || fail "tarnix --options ended with status $? after Escape"
cmp -s "$settings" "$folder/shipped.txt" || fail "leaving the dialog changed the settings file"

echo "a resolution saved in the dialog is the game window's size"
"$folder/tarnix" --options 2>"$folder/game.err" &
game=$!
pids+=("$game")
w="$(window "$caption" 60)" || fail "no window \"$caption\""
# The first box has the focus: Space ticks " 640 X 480", Enter is "Salva Impostazioni".
# Keys sent before Qt has seen the window take the focus are lost, so they are sent
# again while the dialog stays (a second Space keeps the one choice).
for attempt in 1 2 3 4 5; do
  focus "$w"
  sleep 0.5
  xdotool key --delay 100 space Return
  gone "$caption" && break
  [ "$attempt" = 5 ] && fail "the dialog did not take Space and Enter"
done
run="$(window "TarnixEngine - Run" 60)" || fail "the game did not start after saving"
[ "$(sed -n '1p;2p' "$settings" | tr -d '\r')" = "$(printf -- '-384 \n-288 ')" ] ||
  fail "the settings file does not hold 640 x 480: $(head -c 40 "$settings" | od -c | head -2)"
size=""
for _ in $(seq 1 300); do
  size="$(xdotool getwindowgeometry "$run" | sed -n 's/.*Geometry: //p')"
  [ "$size" = "640x480" ] && break
  sleep 0.1
done
[ "$size" = "640x480" ] || fail "the game window is $size, not 640x480"
focus "$run"
# Held, not tapped: the game reads the keyboard once a frame.
xdotool keydown Escape
for _ in $(seq 1 200); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
xdotool keyup Escape
kill -0 "$game" 2>/dev/null && fail "Escape did not end the game"
wait "$game" || fail "the game ended with status $?"
echo "3 passed, 0 failed"
