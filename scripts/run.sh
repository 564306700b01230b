#!/usr/bin/env bash
# The main job: installs what is needed, builds the program and runs it.
# For now it runs the dialog framework's sample program; the consoles take
# its place once they exist.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it under a virtual display instead:  xvfb-run -a ./scripts/run.sh" >&2
  exit 1
fi

./scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target framework_sample

exec build/release/bin/framework_sample "$@"
