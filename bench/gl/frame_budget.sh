#!/bin/sh
# The README's frame-budget rows: the playthrough's timedemo on two cores, on four, and
# with two renderer threads on many cores, RUNS of each taken in turns, Mesa's shader
# cache off (what a player's first run sees: a warm cache hides compiles). Prints each
# run's figures and each row's medians (scripts/frame_budget.py). The cores of each row:
#   TWO=0,1 FOUR=0-3 MANY=0-14 bench/gl/frame_budget.sh BUILD [RUNS] [CSV_DIR]
# CSV_DIR keeps the runs' frame times (scripts/frame_times.py draws one).
set -eu
build=$(cd "$1" && pwd) runs=${2:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
script=$root/tests/playthrough/playthrough.txt
two=${TWO:-0,1} four=${FOUR:-0-3} many=${MANY:-0-$(($(nproc) - 1))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${3:-$work}
mkdir -p "$out"
export MESA_SHADER_CACHE_DISABLE=true
# The fight's frames come from a trace; the game is deterministic, so one does.
"$build/dist/tarnix-replay" --script "$script" --trace "$work/trace.jsonl" >/dev/null
one() {   # row run cores [renderer threads]
    # shellcheck disable=SC2086
    env ${4:+LP_NUM_THREADS=$4} taskset -c "$3" xvfb-run -a -s "-screen 0 1280x1024x24" "$build/dist/tarnix-replay" --render gl \
        --script "$script" --timedemo --timedemo-csv "$out/$1-$2.csv" >/dev/null 2>&1
}
i=1
while [ "$i" -le "$runs" ]; do
    one two "$i" "$two"
    one four "$i" "$four"
    one many "$i" "$many" 2
    i=$((i + 1))
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for row in two four many; do
    case $row in
        two) echo "== taskset -c $two" ;;
        four) echo "== taskset -c $four" ;;
        many) echo "== LP_NUM_THREADS=2 on taskset -c $many" ;;
    esac
    python3 "$root/scripts/frame_budget.py" "$work/trace.jsonl" "$out/$row"-*.csv
done
