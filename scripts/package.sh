#!/usr/bin/env bash
# Builds the Debian packages from the release preset into build/packages/:
# libmirva1, libmirva-dev, halvern, pellinor and wexmoor.
# The release build is configured for the /usr prefix the packages use.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr
cmake --build --preset release -j "$(nproc)"
rm -rf build/packages
cpack --config build/release/CPackConfig.cmake -B build/packages
rm -rf build/packages/_CPack_Packages
ls -l build/packages/*.deb
