#!/usr/bin/env bash
# Installs what is missing, builds what playing needs, and starts the game.
# Arguments go to the game.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "Morvane needs a graphical desktop (X11 or Wayland): run this in a terminal of your desktop session." >&2
  exit 1
fi
bash "$root/scripts/deps.sh"
# The game, the runner, the libraries and the content; not the tests and benchmarks.
dir="$(TARNIX_TARGET=playable bash "$root/scripts/build.sh" | tail -n 1)"
exec "$dir/dist/tarnix" "$@"
