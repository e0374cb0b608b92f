#!/usr/bin/env bash
# The game as a player gets it installed: `cmake --install` with DESTDIR into a
# temporary root, the installed tree made read-only, the programs run as an
# unprivileged user (nobody, when the tests run as root) with a home of their own.
# The player's files land in that home, a second start reads the settings the first
# wrote, F12 and the runner's screenshot land there, content copied into the player's
# data folder is played, and the tree is never written.
# Usage: installed_e2e.sh BUILD_FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
for tool in Xvfb xdotool desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "FAIL: needs $tool (scripts/deps.sh installs it)"; exit 1; }
done
id=org.tarnixengine.Morvane

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
fail() { echo "FAIL: $*"; for f in "$work"/out/*.err; do [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 20 "$f"; }; done; exit 1; }

echo "the layout under the prefix"
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
usr="$root/usr"
for f in games/morvane lib/morvane/tarnix lib/morvane/tarnix-replay lib/morvane/Morvane lib/morvane/libYaw.so \
         lib/morvane/libLerp.so lib/morvane/Meshes/Tempio/Caverne.x lib/morvane/Sounds/Background/Main.mp3 \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/man/man6/morvane.6.gz \
         share/doc/morvane/copyright; do
  [ -e "$usr/$f" ] || fail "nothing installed as /usr/$f"
done
[ "$(readlink "$usr/games/morvane")" = ../lib/morvane/tarnix ] || fail "games/morvane is not a link to the game"
[ ! -e "$usr/lib/morvane/Save" ] || fail "the installed program folder has a Save/"
for s in 16 24 32 48 64 128 256; do
  icon="$usr/share/icons/hicolor/${s}x${s}/apps/$id.png"
  # A PNG's width and height are the 4-byte numbers at bytes 16 and 20.
  size="$(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')"
  [ "$size" = "${s}x${s}" ] || fail "icon $icon is ${size:-missing}, not ${s}x${s}"
done
desktop-file-validate "$usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
man --warnings -l "$usr/share/man/man6/morvane.6.gz" >/dev/null 2>"$work/man.log" || true
[ ! -s "$work/man.log" ] || { cat "$work/man.log"; fail "the manual page has warnings"; }

chmod -R a-w "$root"
listing() { (cd "$root" && find . -printf '%p %s %T@ %m\n' | sort); }
listing >"$work/before"

home="$work/home"
out="$work/out"
mkdir -p "$home" "$out"
chmod 777 "$out"
as=()
if [ "$(id -u)" = 0 ]; then
  chown 65534:65534 "$home"
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
player="$home/.local/share/morvane"
# Only what a player's session has; leaks are looked for in the runner's own tests.
play() {
  "${as[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME= LP_NUM_THREADS=2 \
    ASAN_OPTIONS=detect_leaks=0 ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
}
setting() { grep -o "\"$1\":[^,}]*" "$2" | head -n 1 | cut -d: -f2; }

echo "morvane --where names the player's folder in the home"
play "$usr/games/morvane" --where >"$out/where.txt" 2>"$out/where.err" || fail "morvane --where"
grep -qx "player's files: $player (installed: no Save/ beside the program)" "$out/where.txt" ||
  { cat "$out/where.txt"; fail "--where does not name $player"; }

echo "a first start writes the default settings into the player's folder"
play "$usr/lib/morvane/tarnix-replay" --frames 3 --trace "$out/first.jsonl" 2>"$out/first.err" || fail "first run"
for f in ImpGrafiche.txt Tasti.txt; do
  [ -f "$player/Save/$f" ] || fail "no $player/Save/$f"
  grep -q "$player/Save/$f was missing: wrote the default" "$out/first.err" || fail "the first run did not say it wrote $f"
done
[ "$(setting viewDistance "$out/first.jsonl")" = 5 ] || fail "the first run did not play on the defaults"

echo "a second start reads the settings the player's folder holds"
settings="$player/Save/ImpGrafiche.txt"
"${as[@]}" sed -i '6s/.*/ 9 /' "$settings"
play "$usr/lib/morvane/tarnix-replay" --frames 3 --trace "$out/second.jsonl" 2>"$out/second.err" || fail "second run"
[ "$(setting viewDistance "$out/second.jsonl")" = 9 ] || fail "the second run did not read $settings"
! grep -q "was missing" "$out/second.err" || fail "the second run wrote the defaults again"

echo "content in the player's data folder or named by --data is played, in any letter case"
lower="$work/lower"
mkdir "$lower"
for sub in Meshes Textures Sounds; do cp -r "$usr/lib/morvane/$sub" "$lower/"; done
find "$lower" -depth -mindepth 1 | while read -r p; do
  b="$(basename "$p")"
  [ "$b" = "${b,,}" ] || mv "$p" "$(dirname "$p")/${b,,}"
done
chmod -R a+rX "$lower"
play "$usr/games/morvane" --data "$lower" --where >"$out/data-where.txt" 2>&1 || fail "morvane --data DIR --where"
grep -qx "content: $lower (--data)" "$out/data-where.txt" || { cat "$out/data-where.txt"; fail "--data is not the content"; }
! play "$usr/games/morvane" --data "$work/none" --where >"$out/none.txt" 2>&1 || fail "--data of no folder was taken"
grep -qx "tarnix: --data $work/none is not a folder" "$out/none.txt" || { cat "$out/none.txt"; fail "--data of no folder"; }
"${as[@]}" cp -r "$lower" "$player/data"
play "$usr/games/morvane" --where >"$out/where.txt" 2>&1 || fail "morvane --where with a data folder"
grep -qx "content: $player/data (the player's data folder)" "$out/where.txt" || { cat "$out/where.txt"; fail "the player's data folder is not the content"; }
play "$usr/lib/morvane/tarnix-replay" --frames 3 2>"$out/data.err" || fail "a run on the player's data folder"
grep -qx "content: Meshes/Tempio/Caverne.x is meshes/tempio/caverne.x in $player/data" "$out/data.err" ||
  fail "the run did not say what it found in the player's data folder"

# A display of its own, so the game's window has the focus for F12.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset XAUTHORITY WAYLAND_DISPLAY

echo "the runner's screenshot with a bare name lands in the player's folder"
play "$usr/lib/morvane/tarnix-replay" --render gl --frames 3 --size 320x240 --screenshot 2:runner.png \
  2>"$out/gl.err" || fail "GL run"
[ "$(head -c 4 "$player/Screenshots/runner.png" | od -An -c | tr -d ' ')" = "211PNG" ] ||
  fail "no $player/Screenshots/runner.png"

echo "F12 in the game saves a screenshot in the player's folder; no ALSA lines without a sound card"
# A machine loaded by parallel X servers now and then refuses a connection: a start that
# finds no display is tried again, a start that fails otherwise is a failure.
for attempt in 1 2 3; do
  play env TARNIX_WINDOWED=1 TARNIX_NO_MESSAGEBOX=1 "$usr/games/morvane" 2>"$out/game.err" &
  game=$!
  pids+=($game)
  sleep 2
  kill -0 "$game" 2>/dev/null && break
  grep -q "cannot open the run window: no display" "$out/game.err" || break
  echo "(the game found no display: try $attempt of 3)"
  cat "$work/xvfb.log"
done
shot="$player/Screenshots/tarnix-0001.png"
focused() {   # focuses the game's window; false while it has none
  local w
  w="$(xdotool search --onlyvisible --name "^TarnixEngine" 2>/dev/null | head -n 1)" || true
  [ -n "$w" ] && xdotool windowfocus --sync "$w" 2>/dev/null
}
# F12 counts only once the level plays; presses made while it loads wait in the queue
# and each would save a picture, so a press waits a few seconds for its picture.
for _ in $(seq 1 40); do
  kill -0 "$game" 2>/dev/null || fail "the game ended before a screenshot"
  focused && xdotool key F12 2>/dev/null || true
  for _ in $(seq 1 30); do [ -f "$shot" ] && break 2; sleep 0.1; done
done
[ -f "$shot" ] || fail "F12 saved no $shot"
for _ in $(seq 1 30); do
  kill -0 "$game" 2>/dev/null || break
  focused && xdotool key Escape 2>/dev/null || true
  for _ in $(seq 1 20); do kill -0 "$game" 2>/dev/null || break 2; sleep 0.1; done
done
if kill -0 "$game" 2>/dev/null; then fail "the game did not end on Escape"; fi
wait "$game" || fail "the game ended with an error"
! grep -q "^ALSA lib" "$out/game.err" || fail "ALSA's own error lines reached the player"

echo "nothing was written in the installed tree"
listing >"$work/after"
diff "$work/before" "$work/after" || fail "the installed tree changed"
echo "PASS"
