#!/usr/bin/env bash
# Configures and builds. TARNIX_SANITIZE=1 builds the ASan + UBSan configuration
# into build-asan/ instead of build/. TARNIX_JOBS sets the parallel jobs (default: all
# cores); TARNIX_WERROR=1 makes warnings errors (the test script sets it); TARNIX_TARGET
# builds one target instead of all (play.sh: playable).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${TARNIX_SANITIZE:-0}" = "1" ]; then
  dir="$root/build-asan"; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIX_SANITIZE=ON)
else
  dir="$root/build"; flags=(-DCMAKE_BUILD_TYPE=Release)
fi
if [ "${TARNIX_WERROR:-0}" = "1" ]; then flags+=(-DTARNIX_WERROR=ON); else flags+=(-DTARNIX_WERROR=OFF); fi
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >&2
target=()
[ -z "${TARNIX_TARGET:-}" ] || target=(--target "$TARNIX_TARGET")
cmake --build "$dir" -j "${TARNIX_JOBS:-$(nproc)}" "${target[@]}" >&2
echo "$dir"
