#!/usr/bin/env bash
# One command for a newcomer: installs what is needed, builds the program with its
# test hooks (the demo's proxy and certificate exist only there) and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "Instalando dependencias…"
bash scripts/install-deps.sh
echo "Compilando Qorva Messenger en build-demo…"
cmake -S . -B build-demo -G Ninja -DQORVA_TEST_HOOKS=ON -DQORVA_BUILD_TESTS=OFF >/dev/null
cmake --build build-demo --target qorva-messenger
exec node demo/run.mjs --bin build-demo/qorva-messenger "$@"
