#!/bin/sh
# Interleaved before/after timings of two builds on llvmpipe with two raster threads:
# the GL frame benchmark and the replay's timedemo (p50), RUNS times each. The VM's
# timings drift, so the two builds take turns instead of running in blocks.
#   bench/gl/compare.sh BUILD_BEFORE BUILD_AFTER [RUNS]
set -eu
before=$1 after=$2 runs=${3:-3}
x() { LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x1024x24" "$@" 2>&1; }
bench() { x "$1/bench/gl_frame_bench" | awk '/^BM_/ {print $2 " ms"}'; }
demo() { x "$1/dist/tarnix-replay" --render gl --frames 300 --timedemo | grep -o 'p50_ms=[0-9.]*'; }
i=0
while [ "$i" -lt "$runs" ]; do
    echo "bench before $(bench "$before")  after $(bench "$after")  |  timedemo before $(demo "$before")  after $(demo "$after")"
    i=$((i + 1))
done
