#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer configuration,
# and runs the whole test suite in both. Tests that need a display get Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

run_ctest() {
  local dir="$1"
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
  else
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
  fi
}

status=0
for config in asan release; do
  echo "=== $config build ==="
  ./scripts/build.sh "$config"
  echo "=== $config tests ==="
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt"
  run_ctest "build/$config" || status=1
done
exit $status
