#!/usr/bin/env bash
# Installs what the build needs, builds every component and runs all tests.
# Usage: scripts/test.sh [preset]   preset: debug (default), release or asan
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

preset=${1:-debug}
jobs=$(nproc)
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
