#!/usr/bin/env bash
# Builds everything and runs the whole test suite: once as released, a minute of fuzzing, once under
# AddressSanitizer with UndefinedBehaviorSanitizer, and the thread tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

build=${CORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# A minute of fuzzing the state restore and the factory-bank loader (its own clang build in build-fuzz).
scripts/fuzz-state.sh 60

# Every test again with memory errors, leaks and undefined behaviour fatal. The benchmarks are left out, and so
# is the real-time rules test, which replaces the same heap functions as the sanitizer (see tests/realtime).
cmake -S . -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=address \
    -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$build-asan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$build-asan" --output-on-failure -j "$(nproc)"

# The thread tests alone (parameter changes across threads, processors destroyed off the message thread), the
# only targets this build makes.
cmake -S . -B "$build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=thread \
    -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$build-tsan" --target parameter_stress_tests processor_lifetime_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$build-tsan" --output-on-failure -L stress
