#!/usr/bin/env bash
# The main job: installs what is needed, builds the switch and both consoles,
# starts the Halvern switch on loopback with the demo configuration and opens
# Pellinor and Wexmoor. Log in to each with the demo user (see README.md) and
# watch devices 201 (Pellinor) and 202 (Wexmoor); they can call each other.
# The switch stops when both consoles have closed.
#
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY), or with --scene,
# it plays a short scripted scene instead: both consoles run offscreen
# through their drivers, log in, call each other, answer, hold, retrieve,
# take a call from a phone and hang up; each step is printed as it happens
# and pictured into build/scene-shots (or --shots DIR). It ends with the
# scene's exit code: 0 when every step showed what it should.
#
#   scripts/run.sh [--scene] [--shots DIR]
set -euo pipefail
caller_dir=$PWD
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/run.sh [--scene] [--shots DIR]" >&2
  exit 2
}

scene=false
shots=
while [ $# -gt 0 ]; do
  case $1 in
    --scene) scene=true ;;
    --shots)
      if [ $# -lt 2 ] || [ -z "$2" ]; then
        usage
      fi
      shots=$2
      shift
      ;;
    --shots=?*) shots=${1#--shots=} ;;
    -h | --help)
      sed -n '2,15p' "$self" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "run.sh: unknown argument: $1" >&2
      usage
      ;;
  esac
  shift
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  scene=true
fi
# A folder given on the command line is taken from where the caller stands.
if [ -z "$shots" ]; then
  shots=build/scene-shots
elif [ "${shots#/}" = "$shots" ]; then
  shots=$caller_dir/$shots
fi

./scripts/install-deps.sh

cmake --preset release >/dev/null
if $scene; then
  cmake --build --preset release -j "$(nproc)" --target halvernd halvernctl scene
else
  cmake --build --preset release -j "$(nproc)" --target halvernd halvernctl pellinor wexmoor
fi

bin=build/release/bin
work=$(mktemp -d)
switch=
cleanup() {
  if [ -n "$switch" ]; then
    kill "$switch" 2>/dev/null || true
    wait "$switch" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
port_file=$work/port

config=halvern/config/demo.toml
switch_args=()
if $scene; then
  # The scene's switch: the demo configuration with passwords of its own,
  # made up for this run and known only to the scene (through files in a
  # private folder), on a port the system picks.
  chmod 700 "$work"
  new_password() { head -c 24 /dev/urandom | base64 | tr -d '/+=\n'; }
  (umask 077 && new_password >"$work/demo.pw" && new_password >"$work/admin.pw")
  demo_hash=$("$bin/halvernd" hash-password <"$work/demo.pw")
  admin_hash=$("$bin/halvernd" hash-password <"$work/admin.pw")
  awk -v demo="$demo_hash" -v admin="$admin_hash" '
    /^\[\[/ { user = "" }
    /^name = / { user = $3 }
    /^password_hash = / && user == "\"demo\"" { print "password_hash = \"" demo "\""; next }
    /^password_hash = / && user == "\"admin\"" { print "password_hash = \"" admin "\""; next }
    { print }' "$config" >"$work/scene.toml"
  config=$work/scene.toml
  # Its sessions coming and going would bury the scene's own lines.
  switch_args=(--port 0 --log-level warning)
fi

"$bin/halvernd" --config "$config" "${switch_args[@]}" --port-file "$port_file" &
switch=$!

# Wait until the switch has bound its port.
for _ in $(seq 1 100); do
  [ -s "$port_file" ] && break
  if ! kill -0 "$switch" 2>/dev/null; then
    echo "run.sh: halvernd did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if $scene; then
  if ! [ -s "$port_file" ]; then
    echo "run.sh: halvernd did not start listening" >&2
    exit 1
  fi
  echo "run.sh: playing the scene offscreen (pictures into $shots)"
  status=0
  QT_QPA_PLATFORM=offscreen "$bin/scene" --port "$(cat "$port_file")" --user demo \
    --password-file "$work/demo.pw" --admin-password-file "$work/admin.pw" --shots "$shots" || status=$?
  echo "run.sh: the pictures of each step are in $shots"
  exit "$status"
fi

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
