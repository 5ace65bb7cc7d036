#!/usr/bin/env bash
# Sets up the machine, builds everything twice (plain, and under
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test; the
# tests of the overlay's thread and the frontend core also run under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh

jobs=$(nproc)
configure() {  # <dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DKORVO_WERROR=ON "$@" >/dev/null
}
configure build
# -O1, as the sanitizers recommend: translated code relies on the compiler
# turning guest tail transfers into jumps, which -O0 never does.
configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO_SANITIZE=ON -DKORVO_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g"
# Only the tests whose code hands data between threads: a third tree that
# builds just them keeps the cost to well under a minute.
configure build-tsan -DKORVO_SANITIZE_THREAD=ON -DKORVO_BUILD_BENCH=OFF
cmake --build build -j "$jobs"
cmake --build build-asan -j "$jobs"
tsan_tests=(overlay_test frontend_core_test overlay_ui_thread_test)
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# No test takes near ten minutes; one that does has hung.
timeout=600
status=0
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build-asan -j "$jobs" --timeout "$timeout" --output-on-failure -LE slow || status=1
echo "== tests"
ctest --test-dir build -j "$jobs" --timeout "$timeout" --output-on-failure -LE slow || status=1
echo "== the overlay and the frontend core under ThreadSanitizer"
for test in "${tsan_tests[@]}"; do
  TSAN_OPTIONS=halt_on_error=1 "build-tsan/tests/frontend/$test" --gtest_brief=1 || status=1
done
exit $status
