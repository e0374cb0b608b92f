#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the project's own code, from the compile database
# of a build folder (default build/, made by scripts/build.sh). Exits non-zero on any
# finding. Usage: scripts/tidy.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
[ -f "$dir/compile_commands.json" ] || { echo "no $dir/compile_commands.json: run scripts/build.sh first" >&2; exit 2; }
command -v run-clang-tidy >/dev/null || { echo "run-clang-tidy not found (Debian package clang-tidy)" >&2; exit 2; }
# The compile database holds GCC's flags: clang does not know some of them, and its
# -Wshadow is a stricter check than GCC's, which the build already runs.
run-clang-tidy -quiet -p "$dir" -j "${TARNIX_JOBS:-$(nproc)}" \
  -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-error -extra-arg=-Wno-shadow \
  "$root/(game|platform|kernels|outside|content|tools)/"
