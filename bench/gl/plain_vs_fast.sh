#!/bin/sh
# One build, a GL device saving turned off and on in turn (TARNIX_GL_PLAIN), on a
# script with the effects on screen: timedemo p50/p99 of each run, then the medians.
# The machine is shared and its timings drift, so the two take turns.
#   bench/gl/plain_vs_fast.sh BUILD SAVING [RUNS] [SCRIPT] [FRAMES]
# SAVING is a TARNIX_GL_PLAIN value (window, or 1 for every saving); the script
# defaults to the Uriel fight (the gallery, the hall, the Thompson firing, a shadow).
set -eu
build=$1 saving=$2 runs=${3:-5}
script=${4:-$(dirname "$0")/../../docs/combat-uriel.txt} frames=${5:-340}
one() {
    TARNIX_GL_PLAIN=$1 LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$build/dist/tarnix-replay" --render gl --size 1024x768 --script "$script" \
        --frames "$frames" --timedemo 2>&1 | sed -n 's/.*p50_ms=\([0-9.]*\) p99_ms=\([0-9.]*\).*/\1 \2/p'
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
out=$(mktemp)
i=0
while [ "$i" -lt "$runs" ]; do
    p=$(one "$saving") f=$(one 0)
    echo "plain p50/p99 $p   fast p50/p99 $f"
    echo "plain $p" >> "$out"
    echo "fast $f" >> "$out"
    i=$((i + 1))
done
for k in plain fast; do
    echo "$k: median p50 $(awk -v k=$k '$1 == k {print $2}' "$out" | median) ms," \
         "median p99 $(awk -v k=$k '$1 == k {print $3}' "$out" | median) ms"
done
rm -f "$out"
