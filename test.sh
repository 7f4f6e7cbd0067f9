#!/usr/bin/env bash
# Sets up what the machine lacks, builds, and runs every test twice: in a
# normal optimised build (and there the end-to-end tests once more with the
# kernels' plain forms) and under AddressSanitizer +
# UndefinedBehaviorSanitizer; then the tests of the stages that run on
# several threads once more under ThreadSanitizer; then cross-builds the
# Windows version and runs its tests and its installer under Wine.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh --test
tools/check_includes.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1

echo "== Release build and tests"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVALIS_REQUIRE_UI=ON \
  -DORVALIS_REQUIRE_EXPORT=ON >/dev/null
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

# The suite ran the kernels' best forms; the whole drawings once more with
# the plain ones, so that every form of every kernel runs somewhere.
echo "== The end-to-end tests once more with the plain forms (ORVALIS_FORM=plain)"
for program in e2e_tests cli_tests; do
  LC_ALL=C.UTF-8 ORVALIS_FORM=plain build/release/tests/$program --gtest_brief=1
done

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIS_SANITIZE=ON \
  -DORVALIS_BUILD_BENCH=OFF -DORVALIS_REQUIRE_UI=ON -DORVALIS_REQUIRE_EXPORT=ON >/dev/null
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

echo "== ThreadSanitizer build of the tests that use threads"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIS_TSAN=ON \
  -DORVALIS_BUILD_BENCH=OFF -DORVALIS_BUILD_UI=OFF >/dev/null
threaded_tests=(core_tests grid_tests mesh_tests output_tests preview_tests read_fault_tests)
cmake --build build/tsan -j"$jobs" --target "${threaded_tests[@]}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
build/tsan/tests/core_tests --gtest_filter='WorkerThreads.*'  # the pool itself
build/tsan/tests/grid_tests
build/tsan/tests/mesh_tests
build/tsan/tests/read_fault_tests  # a read failing on a worker thread
build/tsan/tests/output_tests --gtest_filter='ImageThreads.*'  # the writers' threaded part
build/tsan/tests/preview_tests --gtest_filter='*SeveralThreads*'  # the wireframes' threads

echo "== Windows build (MinGW-w64), its tests and packages under Wine"
tools/windows_test.sh
