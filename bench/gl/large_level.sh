#!/bin/sh
# The playthrough's timedemo on the demo level and on a level four times as large, its
# three extra copies out of sight: beyond the view distance (far) and just beyond the
# outer walls (near). Runs take turns, RUNS of each; prints each run and the medians,
# and how much p50 grew. Timing cores and the renderer's threads come from the caller:
#   taskset -c 0,1 bench/gl/large_level.sh BUILD [RUNS] [FRAMES]
#   TARNIX_GL_PLAIN=cull taskset -c 0,1 bench/gl/large_level.sh BUILD   (no pieces left out)
set -eu
build=$(cd "$1" && pwd) runs=${2:-3} frames=${3:-3114}
script=$(cd "$(dirname "$0")/../.." && pwd)/tests/playthrough/playthrough.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for v in far near; do
    cp -a "$build/dist" "$work/$v"
    "$build/tools/tarnix-content" --large-level "$v" "$work/$v"
done
one() {
    xvfb-run -a -s "-screen 0 1280x1024x24" "$1/tarnix-replay" --render gl --script "$script" \
        --frames "$frames" --timedemo 2>&1 | sed -n 's/.*p50_ms=\([0-9.]*\) p99_ms=\([0-9.]*\) max_ms=\([0-9.]*\).*/\1 \2 \3/p'
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
out="$work/times"
i=0
while [ "$i" -lt "$runs" ]; do
    for v in demo far near; do
        d="$work/$v"; [ "$v" = demo ] && d="$build/dist"
        r=$(one "$d")
        echo "$v p50/p99/max $r"
        echo "$v $r" >> "$out"
    done
    i=$((i + 1))
done
for v in demo far near; do
    eval "p50_$v=$(awk -v k=$v '$1 == k {print $2}' "$out" | median)"
    echo "$v: median p50 $(eval echo \$p50_$v) ms, p99 $(awk -v k=$v '$1 == k {print $3}' "$out" | median) ms," \
         "max $(awk -v k=$v '$1 == k {print $4}' "$out" | median) ms"
done
awk -v a="$p50_demo" -v f="$p50_far" -v n="$p50_near" \
    'BEGIN {printf "p50 growth: far %+.1f%%, near %+.1f%%\n", (f / a - 1) * 100, (n / a - 1) * 100}'
