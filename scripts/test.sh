#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer configuration,
# and runs the whole test suite in both; then installs the release build into
# a temporary prefix and checks the install, the out-of-tree example app and
# the Debian package (scripts/test-install.sh). With TW_TSAN=1 it then runs the tests
# of the threaded layers under ThreadSanitizer too (scripts/tsan.sh, a few
# minutes more). The suite runs without a display, as on a machine that has
# none: web views draw on the engine's own virtual one; the few tests that
# need a display that exists start one themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

# The whole run stays well inside CI's 90 minutes. Every test has its own
# time limit where it is declared (tests/CMakeLists.txt); --timeout is the
# backstop for one that has none, and each ctest run as a whole is cut off
# once the budget (TW_TEST_BUDGET_MINUTES, from the start of this script) is
# spent.
budget_end=$(( $(date +%s) + ${TW_TEST_BUDGET_MINUTES:-75} * 60 ))

# Names every test of a build without a TIMEOUT of its own.
untimed_tests() {
  ctest --test-dir "$1" --show-only=json-v1 | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    limits = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
    if not limits or float(limits[0]) <= 0:
        print(test["name"])'
}

# Runs a command in what is left of the time budget, or says that nothing is.
within_budget() {
  local what="$1"
  shift
  local left=$(( budget_end - $(date +%s) ))
  if [ "$left" -le 60 ]; then
    echo "test.sh: no time left $what" >&2
    return 1
  fi
  # timeout signals its whole process group, so tests still running go too.
  timeout --kill-after=30 "$left" "$@"
}

run_ctest() {
  local dir="$1"
  local status=0 untimed
  untimed=$(untimed_tests "$dir")
  if [ -n "$untimed" ]; then
    echo "test.sh: these tests have no time limit of their own (tw_add_test_suite gives one):" >&2
    echo "$untimed" >&2
    status=1
  fi
  within_budget "to run the tests in $dir" env -u DISPLAY -u WAYLAND_DISPLAY \
    ctest --test-dir "$dir" --output-on-failure --timeout 120 -j"$(nproc)" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "test.sh: the tests in $dir ran out of the time budget" >&2
  fi
  return "$status"
}

status=0
for config in asan release; do
  echo "=== $config build ==="
  ./scripts/build.sh "$config"
  echo "=== $config tests ==="
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan-suppressions.txt"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt"
  run_ctest "build/$config" || status=1
done

echo "=== install and package ==="
within_budget "to check the install" ./scripts/test-install.sh build/release || status=1

if [ "${TW_TSAN:-0}" = 1 ]; then
  echo "=== tsan build and tests ==="
  within_budget "for the ThreadSanitizer run" ./scripts/tsan.sh || status=1
fi
exit $status
