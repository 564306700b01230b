#!/usr/bin/env bash
# Builds the Debian packages into build/packages/: libmirva1, libmirva-dev,
# halvern, pellinor, wexmoor and mirva-tools.
# The release preset's configuration, for the /usr prefix the packages use,
# in a build folder of its own (build/package) so that build/release keeps
# its prefix and its tests; the packages need no tests or benchmarks, so
# they are not built there. ccache serves what build/release has compiled.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

cmake --preset release -B build/package -DCMAKE_INSTALL_PREFIX=/usr -DMV_BUILD_TESTS=OFF -DMV_BUILD_BENCHMARKS=OFF
cmake --build build/package -j "$(nproc)"
rm -rf build/packages
cpack --config build/package/CPackConfig.cmake -B build/packages
rm -rf build/packages/_CPack_Packages
ls -l build/packages/*.deb
