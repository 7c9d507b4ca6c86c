#!/usr/bin/env bash
# The unit and end-to-end tests again, on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any report fails the run, also one from a program an
# end-to-end test killed or whose exit code it did not read.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-sanitized}"
cmake -S . -B "$BUILD" -G Ninja -DQORVA_TEST_HOOKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQORVA_WERROR=ON -DQORVA_SANITIZE=ON
cmake --build "$BUILD"

reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
common="abort_on_error=0:halt_on_error=1:log_path=$reports/report"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/report"
status=0
# Leaks count in the unit tests, which hold only our own code.
ASAN_OPTIONS="$common:detect_leaks=1" \
  ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" \
  -E '^(e2e|pages|appstream|installed_icons)$' || status=1
# The program's toolkit and engine keep process-long caches that the leak checker,
# without their frame pointers, cannot tell from ours: memory over time is the soak
# benchmark's to watch. Every other report counts.
ASAN_OPTIONS="$common:detect_leaks=0" \
  ctest --test-dir "$BUILD" --output-on-failure -R '^e2e$' || status=1

if compgen -G "$reports/report*" >/dev/null; then
  echo "sanitizer reports:" >&2
  cat "$reports"/report* >&2
  status=1
fi
exit "$status"
