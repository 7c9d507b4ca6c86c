#!/usr/bin/env bash
# Builds everything (with the test hooks) and runs every test: unit, page and end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD="${BUILD_DIR:-build-test}"
cmake -S . -B "$BUILD" -G Ninja -DQORVA_TEST_HOOKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
