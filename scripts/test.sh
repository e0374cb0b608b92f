#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the OpenGL ones on a
# virtual X display). TARNIX_SANITIZE=1 runs them on the ASan + UBSan build.
# Warnings are errors here (TARNIX_WERROR=0 turns that off).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
start=$SECONDS
dir="$(TARNIX_WERROR="${TARNIX_WERROR:-1}" bash "$root/scripts/build.sh" | tail -n 1)"
built=$SECONDS
report() {
  echo "test.sh ($(basename "$dir"), $(nproc) cores): build $((built - start)) s, tests $((SECONDS - built)) s"
}
trap report EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# System libraries' own lifetime blocks are not leaks of ours (scripts/lsan.supp).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
# No sound card on test machines: OpenAL Soft's null driver.
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
# -noreset: the server would reset, refusing connections for a moment, each time its
# last client goes, which with tests starting and ending side by side is all the time.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
