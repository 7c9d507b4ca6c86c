#!/usr/bin/env bash
# Builds everything (with the test hooks, warnings as errors) and runs every test: unit,
# page and end to end on Linux, unit and end to end again sanitized, the fuzz targets
# briefly, the README's release build and its Debian package, the README's Windows
# release build, then the Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD="${BUILD_DIR:-build-test}"
cmake -S . -B "$BUILD" -G Ninja -DQORVA_TEST_HOOKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQORVA_WERROR=ON
cmake --build "$BUILD"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"

# The same tests under the address and undefined-behaviour sanitizers.
bash scripts/test-sanitized.sh

# Every fuzz target for a short while, all at once, from its seeds: any crash fails.
bash scripts/fuzz.sh 20

# The README's release build and its Debian package, with the commands written there.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQORVA_PRIMARY_HOST=app.example.org -DQORVA_SECONDARY_HOST=backup.example.org
cmake --build build-release
bash scripts/test-package.sh build-release

# The README's stripped Windows release build, with the commands written there.
cmake -S . -B build-windows-release -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s
cmake --build build-windows-release --target qorva-messenger

WIN_BUILD="${WINDOWS_BUILD_DIR:-build-windows-test}"
cmake -S . -B "$WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORVA_WERROR=ON
cmake --build "$WIN_BUILD"
ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$(nproc)"
