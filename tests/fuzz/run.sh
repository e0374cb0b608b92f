#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz (the code under test
# carries coverage hooks too) and runs each of them, then prints the coverage
# each reached.
#   tests/fuzz/run.sh [SECONDS [TARGET...]]     (default 60 seconds, every target)
# Targets: xfile xbinary image settings avf wave mp3 save script. TARNIX_FUZZ_CPUS="2 3 4" runs the
# targets at once, each pinned to one of those cores; otherwise one after another.
# Each run's log is build-fuzz/fuzz/TARGET.log, new inputs go to
# build-fuzz/fuzz/TARGET-corpus, crashes to build-fuzz/fuzz/.
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-xfile xbinary image settings avf wave mp3 save script}
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNIX_FUZZ=ON -DTARNIX_SANITIZE=ON -DTARNIX_BENCH=OFF >/dev/null
program() {   # the program of a target; its corpus is tests/fuzz/corpus/TARGET
  case $1 in xbinary) echo xfile_binary_fuzz ;; *) echo "$1_fuzz" ;; esac
}
programs=""
for t in $targets; do programs="$programs $(program "$t")"; done
# shellcheck disable=SC2086
cmake --build "$build" -j "${TARNIX_JOBS:-$(nproc)}" --target $programs
cd "$build/fuzz"

# Past the 4 KiB a settings file may be, so the fuzzer meets that refusal too.
max_len() {
  case $1 in xfile|xbinary|image|save) echo 65536 ;; settings) echo 8192 ;; *) echo 4096 ;; esac
}
run_one() {   # target [cpu]
  mkdir -p "$1-corpus"
  pin=""
  [ -n "${2:-}" ] && pin="taskset -c $2"
  status=0
  $pin "./$(program "$1")" -max_total_time="$seconds" -max_len="$(max_len "$1")" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/" "$1-corpus" "$root/tests/fuzz/corpus/$1" \
    >"$1.log" 2>&1 || status=$?
  echo "$status" >"$1.status"
}

if [ -n "${TARNIX_FUZZ_CPUS:-}" ]; then
  set -- $TARNIX_FUZZ_CPUS
  for t in $targets; do
    cpu=${1:-}
    [ $# -gt 0 ] && shift
    run_one "$t" "$cpu" &
  done
  wait
else
  for t in $targets; do
    echo "fuzzing $t for $seconds s ..."
    run_one "$t"
  done
fi

# The last status line holds the coverage reached: "cov" counts the edges of the
# instrumented code that ran, "ft" the features (edge and hit-count buckets).
echo
echo "fuzz summary ($seconds s per target):"
printf '  %-10s %8s %8s %8s %12s  %s\n' target cov ft corpus execs result
failed=0
for t in $targets; do
  line=$(grep -E '^#[0-9]+' "$t.log" | grep 'cov: ' | tail -n 1 || true)
  field() { echo "$line" | sed -n "s/.* $1: \([0-9]*\).*/\1/p"; }
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$t.log" | tail -n 1)
  result=ok
  if [ "$(cat "$t.status")" != 0 ]; then result="FAILED (see $build/fuzz/$t.log)"; failed=1; fi
  printf '  %-10s %8s %8s %8s %12s  %s\n' "$t" "$(field cov)" "$(field ft)" \
    "$(echo "$line" | sed -n 's/.* corp: \([0-9]*\).*/\1/p')" "${execs:-?}" "$result"
done
exit $failed
