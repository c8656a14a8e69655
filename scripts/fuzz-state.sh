#!/usr/bin/env bash
# Fuzzes the state restore and the factory-bank loader with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   scripts/fuzz-state.sh [SECONDS]   (default 10; the test suite runs a short pass)
# Inputs that crash are written to $CORVANE_FUZZ_BUILD_DIR/state-fuzz-artifacts/; the corpus grows in
# $CORVANE_FUZZ_BUILD_DIR/state-corpus/ and is reused by the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
build=${CORVANE_FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVANE_SANITIZE=address -DCORVANE_BUILD_FUZZERS=ON \
    -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$build" --target state_fuzzer

corpus="$build/state-corpus"
artifacts="$build/state-fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"

fuzzer=$(find "$build" -name state_fuzzer -type f -perm -u+x | head -n 1)
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -dict=tests/fuzz/state.dict -artifact_prefix="$artifacts/" "$corpus" tests/fuzz/seeds
