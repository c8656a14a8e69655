#!/usr/bin/env bash
# Fuzzes the state restore and the factory-bank loader with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   scripts/fuzz-state.sh [SECONDS]   (default 10; the test suite runs a minute)
# The fuzzer starts from the seeds that state_fuzz_seeds writes (a valid state, the built-in bank, entity loops
# and bombs, deep nesting) and from the corpus it grew before, in $CORVANE_FUZZ_BUILD_DIR/state-corpus/. Inputs
# that crash are written to $CORVANE_FUZZ_BUILD_DIR/state-fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
build=${CORVANE_FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVANE_SANITIZE=address -DCORVANE_BUILD_FUZZERS=ON \
    -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$build" --target state_fuzzer state_fuzz_seeds

find_tool() { find "$build" -name "$1" -type f -perm -u+x | head -n 1; }

seeds="$build/state-seeds"
corpus="$build/state-corpus"
artifacts="$build/state-fuzz-artifacts"
rm -rf "$seeds"
mkdir -p "$corpus" "$artifacts"
"$(find_tool state_fuzz_seeds)" "$seeds"

# Inputs up to 64 KB: enough for nesting thousands deep and for entity bombs with room to grow. An input takes
# milliseconds; the timeout only tells a hang from a machine that is busy with other work.
"$(find_tool state_fuzzer)" -max_total_time="$seconds" -max_len=65536 -timeout=30 \
    -print_final_stats=1 -dict=tests/fuzz/state.dict -artifact_prefix="$artifacts/" "$corpus" "$seeds"
