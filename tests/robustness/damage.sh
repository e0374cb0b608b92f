#!/usr/bin/env bash
# Damages one data file at a time in a copy of the program folder and runs the
# scripted runner on it, the way a modder's broken export or a cut-off download
# would meet the game. Prints one line per case:
#   OUTCOME  FILE  DAMAGE  rc=N  rss=KB  first line of the messages
# OUTCOME is
#   refused   exit non-zero, the message names the file
#   noname    exit non-zero, the message does not name the file
#   notice    exit 0, the file named on stderr (the game goes on without it)
#   ran       exit 0, nothing said (harmless damage, or a silent wrong start)
#   CRASH     killed by a signal, or a sanitizer report
#   HANG      still running after the timeout
#   HUGE      peak memory above the limit below, or an allocation refused
# Usage: damage.sh [-b BUILD] [-j JOBS] [-k] [-t TABLE] [FILE-PATTERN [DAMAGE-PATTERN]]
#   -b BUILD  build folder holding dist/ (default build; build-asan for the sanitizer build)
#   -d DIST   the program folder itself (instead of -b)
#   -k        keep the folders of the cases that are not "refused"/"notice"
#   -t TABLE  run only the cases of TABLE, lines "FILE DAMAGE OUTCOME [TEXT]", and check
#             each ended as OUTCOME with TEXT among its messages (how CTest runs it)
# Patterns are extended regular expressions on the file's path in the program
# folder and on the damage name (missing empty cut1 half cutlast garbage flip dir
# fifo huge wrongkind big zeros padded; big is a 3 GiB file of zero bytes, as a download
# cut off in a preallocated file leaves it, sparse so it takes no disk; zeros the same at
# 255 MiB, under the cap every data file has, so only the file's header can refuse it;
# padded the file itself followed by zero bytes up to 255 MiB, a wave file's data chunk
# made to claim them all). The exit status is 1 if any case crashed, hung or grew huge,
# or with -t, if any case ended otherwise than its line says.
# TARNIX_DAMAGE_ARGS adds runner options to every case, e.g. "--render gl" (under
# xvfb-run); TARNIX_DAMAGE_TIMEOUT sets the seconds a case may take (60).
# The kernel libraries are bound at their first call, so their cases walk into the
# enemy wave (the enemy test's script) far enough for every export to be called.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"; dist=""; jobs=4; keep=0; table=""
while getopts "b:d:j:kt:" o; do
  case $o in
    b) build="$(cd "$OPTARG" && pwd)" ;;
    d) dist="$(cd "$OPTARG" && pwd)" ;;
    j) jobs=$OPTARG ;;
    k) keep=1 ;;
    t) table="$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG")" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
file_pattern="${1:-.}"; damage_pattern="${2:-.}"
dist="${dist:-$build/dist}"
replay="$dist/tarnix-replay"
[ -x "$replay" ] || { echo "damage.sh: no $replay (build first)" >&2; exit 2; }
timeout_s="${TARNIX_DAMAGE_TIMEOUT:-60}"
huge_kb=$((1024 * 1024))   # 1 GiB: the game runs in well under 100 MiB
wave_script="$root/tests/enemies/wave_script.txt"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The files the game loads, relative to the program folder.
data_files() {
  (cd "$dist" && find Meshes Textures Sounds Save -type f | sort)
  (cd "$dist" && ls lib*.so)
}

# Another kind of file of the game's own, for "wrongkind".
other_kind() {
  case "$1" in
    *.x) echo Textures/Effects/Damage.tga ;;
    *.tga | *.bmp | *.png) echo Sounds/Armi/Thompson.wav ;;
    *.wav) echo Textures/Effects/Damage.tga ;;
    *.mp3) echo Sounds/Armi/Thompson.wav ;;
    *.avf) echo Meshes/Obj/Bullet.x ;;
    *.txt) echo Sounds/Armi/Thompson.wav ;;
    libLerp.so) echo libAVF.so ;;   # a real library lacking the export
    *.so) echo libLerp.so ;;
  esac
}

# Writes a copy of FILE whose header claims a huge size, where the format has one.
huge_claim() {
  local f="$1"
  python3 - "$f" <<'EOF'
import re, struct, sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
if p.endswith('.tga') and len(b) >= 18:
    b[12:16] = struct.pack('<HH', 65535, 65535)          # width, height
elif p.endswith('.wav'):
    i = b.find(b'data')
    if i >= 0: b[i + 4:i + 8] = struct.pack('<I', 0xFFFFFFF0)
    i = b.find(b'fmt ')
    if i >= 0: b[i + 4:i + 8] = struct.pack('<I', 0x7FFFFFF0)
elif p.endswith('.mp3'):
    if b[:3] == b'ID3': b[6:10] = bytes([0x7F] * 4)       # tag size, syncsafe
    else: b[:0] = b'ID3\x04\x00\x00\x7f\x7f\x7f\x7f'
elif p.endswith('.x'):
    # The first count of every list: vertices, faces, normals, texture coordinates.
    b = bytearray(re.sub(rb'(Mesh[A-Za-z]*\s*\w*\s*\{\s*)(\d+)', rb'\g<1>2000000000', bytes(b)))
elif p.endswith('.avf'):
    b = bytearray(b'1e38\n' * 8) + b
elif p.endswith('.so'):
    if len(b) >= 64: b[40:48] = struct.pack('<Q', 0x7FFFFFFFFFFFFFF0)   # e_shoff
else:
    b = b + b'9' * 1000
open(p, 'wb').write(b)
EOF
}

damage() {   # FOLDER FILE DAMAGE
  local d="$1" f="$1/$2" kind="$3" size
  size=$(stat -c %s "$f")
  rm -f "$f"                       # never write through a hard link into dist/
  case $kind in
    missing) ;;
    empty) : > "$f" ;;
    cut1) head -c 1 "$dist/$2" > "$f" ;;
    half) head -c $((size / 2)) "$dist/$2" > "$f" ;;
    cutlast) head -c $((size - 1)) "$dist/$2" > "$f" ;;
    garbage) python3 -c "import random,sys; random.seed(7); sys.stdout.buffer.write(random.randbytes($size))" > "$f" ;;
    flip) python3 - "$dist/$2" "$f" <<'EOF'
import sys
b = bytearray(open(sys.argv[1], 'rb').read())
m = len(b) // 2
for i in range(m, min(m + 16, len(b))): b[i] ^= 0xFF
open(sys.argv[2], 'wb').write(b)
EOF
    ;;
    dir) mkdir "$f" ;;
    fifo) mkfifo "$f" ;;
    huge) cp "$dist/$2" "$f" && huge_claim "$f" ;;
    wrongkind) cp "$dist/$(other_kind "$2")" "$f" ;;
    big) truncate -s 3G "$f" ;;
    zeros) truncate -s 255M "$f" ;;
    padded) cp "$dist/$2" "$f" && truncate -s 255M "$f"
      if [[ $2 == *.wav ]]; then python3 - "$f" <<'EOF'
import os, struct, sys
p = sys.argv[1]
with open(p, 'r+b') as f:
    head = f.read(4096)
    i = head.find(b'data')
    if i >= 0:
        f.seek(i + 4)
        f.write(struct.pack('<I', os.path.getsize(p) - i - 8))
EOF
      fi ;;
  esac
}

run_case() {   # FILE DAMAGE [EXPECTED-OUTCOME [EXPECTED-TEXT]]
  local file="$1" kind="$2" want="${3:-}" text="${4:-}" d out rc rss outcome name msg run
  run=(--frames 30)
  [[ $file == *.so ]] && run=(--frames 400 --script "$wave_script")
  run+=(${TARNIX_DAMAGE_ARGS:-})
  d="$(mktemp -d /tmp/tarnix-damage.XXXXXX)"
  cp -al "$dist/." "$d/"
  rm -rf "$d/Save" && cp -r "$dist/Save" "$d/Save"   # the game may write its settings
  damage "$d" "$file" "$kind"
  out="$d/.messages"
  local time=(); [ -x /usr/bin/time ] && time=(/usr/bin/time -f "%M" -o "$d/.rss")
  (
    # Several cases run at once on a shared machine: each may take 2 GiB of address
    # space at most (not under the sanitizers, which reserve far more up front).
    [ "$asan" = 1 ] || ulimit -v $((2 * 1024 * 1024))
    exec "${time[@]}" timeout -k 5 "$timeout_s" "$replay" --data "$d" "${run[@]}" > /dev/null 2> "$out" < /dev/null
  )
  rc=$?
  rss=$(tail -n 1 "$d/.rss" 2>/dev/null | tr -dc 0-9); rss=${rss:-0}
  name="$(basename "$file")"
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then outcome=HANG
  elif [ "$rss" -gt $huge_kb ] || grep -qE "bad_alloc|out of memory|requested allocation size" "$out"; then outcome=HUGE
  elif [ $rc -gt 128 ] || grep -qE "Sanitizer|runtime error:|Command terminated by signal" "$out"; then outcome=CRASH
  elif [ $rc -ne 0 ]; then
    if grep -qF "$name" "$out"; then outcome=refused; else outcome=noname; fi
  elif grep -qF "$name" "$out"; then outcome=notice
  else outcome=ran
  fi
  msg="$(grep -vE '^(Command|[0-9]+$)' "$out" | grep -m 1 . | cut -c 1-200)"
  local verdict=""
  if [ -n "$want" ]; then
    if [ "$outcome" = "$want" ] && { [ -z "$text" ] || grep -qF -- "$text" "$out"; }; then verdict="ok   "
    else verdict="FAIL "; fi
  fi
  printf '%s%-8s %-36s %-9s rc=%-3s rss=%-7s %s\n' "$verdict" "$outcome" "$file" "$kind" "$rc" "$rss" "$msg"
  if [ "$verdict" = "FAIL " ]; then
    echo "     expected $want${text:+ saying \"$text\"}; the messages were:"
    sed 's/^/     | /' "$out" | head -n 20
  fi
  if [ $keep -eq 1 ] && [ $outcome != refused ] && [ $outcome != notice ]; then
    echo "         kept: $d"
  else
    rm -rf "$d"
  fi
}
export -f run_case damage huge_claim other_kind
asan=0; ldd "$replay" 2>/dev/null | grep -q libasan && asan=1
# The sanitizers' own cap on one allocation stands in for the address-space cap.
[ $asan = 1 ] && export ASAN_OPTIONS="$ASAN_OPTIONS:max_allocation_size_mb=2048"
export dist replay timeout_s huge_kb keep wave_script asan

damages="missing empty cut1 half cutlast garbage flip dir fifo huge wrongkind big zeros padded"
results="$(mktemp)"
cases() {
  if [ -n "$table" ]; then
    # FILE DAMAGE OUTCOME [TEXT...]: the text travels as one argument.
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$table" |
      while read -r file kind want text; do printf '%s\0%s\0%s\0%s\0' "$file" "$kind" "$want" "$text"; done
  else
    for file in $(data_files | grep -E "$file_pattern"); do
      for kind in $damages; do
        [[ $kind =~ $damage_pattern ]] && printf '%s\0%s\0\0\0' "$file" "$kind"
      done
    done
  fi
}
cases | xargs -0 -n 4 -P "$jobs" bash -c 'run_case "$0" "$1" "$2" "$3"' | tee "$results"
status=0
grep -qE '^(ok   |FAIL )?(CRASH|HANG|HUGE)' "$results" && status=1
grep -q '^FAIL ' "$results" && status=1
echo "--- $(grep -cvE '^ ' "$results") cases: $(grep -vE '^ ' "$results" | sed -E 's/^(ok|FAIL) +/\1:/' | awk '{print $1}' | sort | uniq -c | tr -s ' ' | tr '\n' ' ')"
rm -f "$results"
exit $status
