#!/usr/bin/env bash
# Builds the test binaries of the layers that run threads with
# ThreadSanitizer (build/tsan) and runs their tests: the run loop and the
# background tasks (core), audio, the network thread, the sandbox server, the
# ad client on top of them, and the suites that drive all of it from the main
# thread: views and animation (ui), the web view (web), the desktop window and
# the headless runner (shell) and the whole application (app, which runs the
# instrumented program too). A data race fails the test it happens in.
set -euo pipefail
cd "$(dirname "$0")/.."

groups=(core audio net sandbox ads ui web shell app)
./scripts/build.sh tsan "${groups[@]/%/_tests}"

# Races are reported in full and the test fails (exit code 66) when it ends;
# the suppressions name third-party libraries only.
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 history_size=4 suppressions=$PWD/scripts/tsan-suppressions.txt ${TSAN_OPTIONS:-}"

run=()
# Some kernels map memory where this runtime does not expect it ("unexpected
# memory mapping"); without address randomisation it always fits.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  run+=(setarch "$(uname -m)" -R)
fi
# The ad views draw through the toolkit, which wants a display.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  run+=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi

status=0
for group in "${groups[@]}"; do
  echo "=== tsan: $group ==="
  "${run[@]}" ctest --test-dir "build/tsan/tests/$group" --output-on-failure --timeout 200 -j"$(nproc)" || status=1
done
exit $status
