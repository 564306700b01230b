#!/usr/bin/env bash
# The main job: installs what is needed, builds the switch and both consoles,
# starts the Halvern switch on loopback with the demo configuration and opens
# Pellinor and Wexmoor. Log in to each with the demo user (see README.md) and
# watch devices 201 (Pellinor) and 202 (Wexmoor); they can call each other.
# The switch stops when both consoles have closed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it under a virtual display instead:  xvfb-run -a ./scripts/run.sh" >&2
  exit 1
fi

./scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target halvernd halvernctl pellinor wexmoor

bin=build/release/bin
port_file=$(mktemp)
"$bin/halvernd" --config halvern/config/demo.toml --port-file "$port_file" &
switch=$!
trap 'kill "$switch" 2>/dev/null || true; rm -f "$port_file"' EXIT

# Wait until the switch has bound its port.
for _ in $(seq 1 100); do
  [ -s "$port_file" ] && break
  if ! kill -0 "$switch" 2>/dev/null; then
    echo "run.sh: halvernd did not start" >&2
    exit 1
  fi
  sleep 0.1
done

# Places a program's console (found by its window class) and then its
# server dialog at x, y, so the two consoles stand side by side instead of
# on one spot. Only on X11 with xdotool; elsewhere the window manager places
# them.
place() {
  local pid=$1 class=$2 x=$3 y=$4 console dialog
  command -v xdotool >/dev/null && [ -n "${DISPLAY:-}" ] || return 0
  console=$(timeout 20 xdotool search --sync --all --pid "$pid" --classname "$class" 2>/dev/null | head -n 1) || return 0
  [ -n "$console" ] && xdotool windowmove "$console" "$x" "$y" 2>/dev/null || true
  dialog=$(timeout 20 xdotool search --sync --all --pid "$pid" --name '^Open Halvern$' 2>/dev/null | head -n 1) || return 0
  [ -n "$dialog" ] && xdotool windowmove "$dialog" "$((x + 40))" "$((y + 80))" 2>/dev/null || true
}

"$bin/pellinor" &
pellinor=$!
"$bin/wexmoor" &
wexmoor=$!
place "$pellinor" pellinor 0 30 &
place "$wexmoor" wexmoor 720 30 &
wait "$pellinor" "$wexmoor" || true
