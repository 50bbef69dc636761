#!/usr/bin/env bash
# Builds everything twice, plainly and with AddressSanitizer + UndefinedBehaviorSanitizer,
# and runs the whole test suite: unit tests on both builds, the tmux end-to-end suite on
# the plain one, the manual page through groff's warnings, and a short fuzzing pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNZK_SANITIZE=ON -DNZK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== unit tests, sanitizer build"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -E '^e2e$'
echo "== unit and end-to-end tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== manual page"
warnings=$(groff -man -ww -z nzk.1 2>&1)
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings" >&2
    exit 1
fi

# A short pass of every fuzz target (fuzz/README.md), NZK_FUZZ_SECONDS (default 20) each.
if command -v clang++ >/dev/null; then
    echo "== fuzzing"
    CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNZK_FUZZ=ON \
        -DNZK_TESTS=OFF -DNZK_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs"
    fuzz/run.sh build-fuzz
fi
echo "== all tests passed"
