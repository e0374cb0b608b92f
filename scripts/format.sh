#!/usr/bin/env bash
# Formats the tracked C++ files with clang-format (.clang-format). --check changes
# nothing and exits non-zero naming each file that is not formatted.
# Usage: scripts/format.sh [--check] [FILE...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
check=0
[ "${1:-}" = "--check" ] && { check=1; shift; }
command -v clang-format >/dev/null || { echo "clang-format not found (Debian package clang-format)" >&2; exit 2; }
if [ $# -gt 0 ]; then files=("$@"); else
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout: name the files" >&2; exit 2; }
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
if [ "$check" = 1 ]; then
  bad=0
  for f in "${files[@]}"; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || { echo "not formatted: $f (scripts/format.sh $f)"; bad=1; }
  done
  [ "$bad" = 0 ] && echo "formatted: ${#files[@]} files"
  exit "$bad"
fi
clang-format -i "${files[@]}"
