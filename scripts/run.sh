#!/usr/bin/env bash
# Installs what is missing, builds the release configuration, starts the
# sandbox ad network on a free loopback port and runs the application against
# it: in a window when a display exists, otherwise headless (it says where its
# screenshots and audio went). Options are passed to the application
# (see ./build/release/app/tarnwick --help).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh release

mkdir -p out
# SANDBOX_NEXT_AD=ID makes the catalog ad ID the first one served.
coproc SANDBOX { exec ./build/release/sandbox/tarnwick-sandbox --port 0 --log out/sandbox-requests.jsonl ${SANDBOX_NEXT_AD:+--next-ad "$SANDBOX_NEXT_AD"}; }
sandbox_pid=$SANDBOX_PID
trap 'kill "$sandbox_pid" 2>/dev/null || true' EXIT
# The sandbox prints "tarnwick-sandbox listening on HOST:PORT" once it serves.
read -r -t 30 line <&"${SANDBOX[0]}"
export TARNWICK_SANDBOX="${line##* }"
echo "Sandbox ad network on $TARNWICK_SANDBOX (request log: out/sandbox-requests.jsonl)"

./build/release/app/tarnwick "$@"
