#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every one of them at once for SECONDS each (default 60), starting from
# the seeds in tests/fuzz/corpus/<target>. What they learn is kept in the build
# folder (fuzz-corpus/<target>), as are the inputs that crash them
# (fuzz-artifacts/<target>) and their logs. Fails when any target finds a crash.
#
#   scripts/fuzz.sh [SECONDS]
#
# FUZZ_BUILD_DIR: the build folder (build-fuzz); FUZZ_SKIP_BUILD=1: it is built
# already (the build's own `fuzz` target says so).
set -euo pipefail
cd "$(dirname "$0")/.."
RUN_SECONDS="${1:-60}"
BUILD="${FUZZ_BUILD_DIR:-build-fuzz}"

if [ -z "${FUZZ_SKIP_BUILD:-}" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DQORVA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQORVA_WERROR=ON
  cmake --build "$BUILD"
fi

declare -a names pids
while read -r name max_len dict; do
  [ -n "$name" ] || continue
  corpus="$BUILD/fuzz-corpus/$name"
  artifacts="$BUILD/fuzz-artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  options=(-max_total_time="$RUN_SECONDS" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048
           -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ "$dict" != "-" ]; then options+=(-dict="$dict"); fi
  # New inputs go to the first folder only; the seeds are read, never written.
  UBSAN_OPTIONS=print_stacktrace=1 "$BUILD/fuzz_$name" "${options[@]}" \
    "$corpus" "tests/fuzz/corpus/$name" >"$BUILD/fuzz-$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
done <"$BUILD/fuzz-targets.txt"

failed=0
for i in "${!names[@]}"; do
  name="${names[$i]}"
  log="$BUILD/fuzz-$name.log"
  if wait "${pids[$i]}"; then
    # libFuzzer's last status line: executions, coverage, features, corpus.
    done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)"
    rate="$(sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$log" | tail -n 1)"
    echo "fuzz $name: ${done_line:-no final line} (${rate:-?} exec/s)"
  else
    failed=1
    echo "fuzz $name: FAILED, log $log; the input is in $BUILD/fuzz-artifacts/$name/" >&2
    tail -n 60 "$log" >&2
  fi
done
exit "$failed"
