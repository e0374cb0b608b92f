#!/usr/bin/env bash
# Writes platform/gfx/gl/gl_combinations.inc anew: the state combinations the GL device
# draws at its creation so that no frame builds rasteriser code. It plays the
# playthrough and the scripted fights of docs/ on the GL device, at the default
# settings and with the effects and the shadows each turned off, and keeps every
# combination they drew with. Run it after a change to the game's
# drawing or to the device's programs (tests/gl/warm_up_test.cpp says when):
#   bash scripts/gl_combinations.sh [BUILD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -a "$build/dist" "$work/dist"
n=0
pids=()
play() {   # SETTINGS-EDIT PLAIN SCRIPT: one run in its own copy of the program folder
    n=$((n + 1))
    # The playthrough ends the game; the scripts of docs/ do not: they play to their
    # last command and a second more.
    local frames=()
    [[ "$3" == */docs/* ]] && frames=(--frames "$(awk '$1 ~ /^[0-9]+$/ && $1 > m {m = $1} END {print m + 50}' "$3")")
    cp -a "$work/dist" "$work/dist-$n"
    [ -n "$1" ] && sed -i "$1" "$work/dist-$n/Save/ImpGrafiche.txt"
    (TARNIX_GL_PLAIN="$2" TARNIX_GL_COMBINATIONS="$work/seen-$n" LP_NUM_THREADS=1 \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$work/dist-$n/tarnix-replay" --render gl --script "$3" "${frames[@]}" \
        > "$work/log-$n" 2>&1 || { echo "gl_combinations: the run of $3 failed:" >&2; cat "$work/log-$n" >&2; exit 1; }) &
    pids+=($!)
    sleep 2   # xvfb-run -a picks its display number racily
}
for script in "$root/tests/playthrough/playthrough.txt" "$root"/docs/*.txt; do
    play "" warmup "$script"
done
# Line 8: the effects off; line 10: the volumetric shadows off.
play "8s/False/True/" warmup "$root/tests/playthrough/playthrough.txt"
play "10s/True/False/" warmup "$root/tests/playthrough/playthrough.txt"
for p in "${pids[@]}"; do wait "$p" || exit 1; done
out="$root/platform/gfx/gl/gl_combinations.inc"
{
    echo "// Written by scripts/gl_combinations.sh: one state combination a line (gl_warmup.cpp)."
    cat "$work"/seen-* | cut -d' ' -f2- | sort -u | sed 's/.*/"&",/'
} > "$out"
echo "$(($(wc -l < "$out") - 1)) combinations in $out"
