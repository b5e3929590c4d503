#!/usr/bin/env bash
# Checks what `cmake --install` and the Debian package give people, from an
# existing build (default build/release; nothing is compiled again but the
# example): the library's public headers each compile on their own; the
# example app in examples/tally-counter builds against the installed package
# only, with CMake and with pkg-config, and runs headless against the
# installed sandbox, showing an ad and reporting a click; the desktop entry,
# the AppStream metainfo and the man pages validate; the installed
# application and the one extracted from the .deb run headless with the
# source tree out of reach; lintian finds no error in the package (its
# warnings are printed).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(cd "${1:-build/release}" && pwd)

# The web views a click opens need a display, even in a headless run.
if [ -z "${DISPLAY:-}" ] && [ -z "${TW_TEST_INSTALL_UNDER_XVFB:-}" ] && command -v xvfb-run >/dev/null; then
  TW_TEST_INSTALL_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build_dir"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-install.XXXXXX")
case "$work/" in "$source_dir"/*) echo "test-install.sh: the temporary folder must be outside the source tree" >&2; exit 1 ;; esac
sandbox_pid=""
cleanup() {
  if [ -n "$sandbox_pid" ]; then kill "$sandbox_pid" 2>/dev/null || true; wait "$sandbox_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "--- $*"; }
fail() { echo "test-install.sh: $*" >&2; exit 1; }
# Every program run here has a time limit.
limit() { timeout --kill-after=10 "$@"; }

step "install into a temporary prefix"
prefix="$work/prefix"
limit 300 cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"

step "each public header compiles on its own"
cxx=${CXX:-c++}
read -r -a cflags <<<"$(pkg-config --cflags adwick)"
headers=0
while read -r header; do
  [ -n "$header" ] || continue
  [ -f "$prefix/include/adwick/$header" ] || fail "public header $header was not installed"
  printf '#include "%s"\n' "$header" | limit 120 "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror "${cflags[@]}" -x c++ - \
    || fail "the installed $header does not compile on its own"
  headers=$((headers + 1))
done <"$build_dir/adwick-public-headers.txt"
installed=$(find "$prefix/include/adwick" -name '*.h' | wc -l)
[ "$installed" -eq "$headers" ] || fail "$installed headers installed, $headers listed"
echo "$headers headers"

step "the example app, built with CMake against the installed package"
example="$source_dir/examples/tally-counter"
limit 300 cmake -S "$example" -B "$work/example-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
limit 600 cmake --build "$work/example-cmake" -j2 >/dev/null

step "the example app, built with pkg-config"
limit 600 make -s -C "$example" OUT="$work/example-pc" >/dev/null

step "the installed sandbox"
start_sandbox() {  # PROGRAM LOG
  coproc SANDBOX { exec "$1" --port 0 --next-ad 01 --log "$2"; }
  sandbox_pid=$SANDBOX_PID
  local line
  read -r -t 30 line <&"${SANDBOX[0]}" || fail "the sandbox did not start"
  sandbox_address="${line##* }"
}
stop_sandbox() {
  kill "$sandbox_pid" 2>/dev/null || true
  wait "$sandbox_pid" 2>/dev/null || true
  sandbox_pid=""
}
"$prefix/bin/tarnwick-sandbox" --help | grep -qF "(default $prefix/share/tarnwick-sandbox)" \
  || fail "the installed sandbox does not default to its installed data"
start_sandbox "$prefix/bin/tarnwick-sandbox" "$work/sandbox-example.jsonl"

for build in example-cmake example-pc; do
  step "the example ($build) shows an ad and reports a click"
  out="$work/$build-run"
  TARNWICK_SANDBOX="$sandbox_address" limit 120 "$work/$build/tally-counter" --headless --audio dummy \
    --script "$example/headless-check.txt" --output "$out" >"$work/$build.stdout" 2>&1 \
    || { cat "$work/$build.stdout" "$out/headless.log" 2>/dev/null; fail "the example ($build) failed"; }
  grep -q "Tally: count 1" "$out/headless.log" || fail "the example's button did not count"
  [ -s "$out/001-ad.png" ] || fail "no screenshot of the ad"
done
clicks=$(grep -c '"method":"POST","path":"/click/' "$work/sandbox-example.jsonl" || true)
[ "$clicks" -eq 2 ] || { cat "$work/sandbox-example.jsonl"; fail "$clicks click reports reached the sandbox, not 2"; }
stop_sandbox

step "the desktop entry, the metainfo and the man pages validate"
desktop-file-validate "$prefix/share/applications/com.tarnwick.soundboard.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/com.tarnwick.soundboard.metainfo.xml"
for size in scalable/apps/com.tarnwick.soundboard.svg 256x256/apps/com.tarnwick.soundboard.png; do
  [ -s "$prefix/share/icons/hicolor/$size" ] || fail "no icon $size"
done
for page in tarnwick tarnwick-sandbox tarnwick-flex-preview; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

step "the Debian package"
(cd "$build_dir" && limit 600 cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls -t "$build_dir"/packages/*.deb | head -n1)
dpkg-deb -f "$deb" Depends
dpkg-deb -x "$deb" "$work/root"

# Runs an installed sound board headless once against its own sandbox, where
# the source tree cannot be read: a tmpfs is mounted over it in a mount
# namespace of the run's own (as root, or in a user namespace). Where no such
# namespace can be made, the run goes ahead with the tree in place and says
# so; the installed sandbox's default data folder is checked above anyway.
isolate=(unshare --mount)
[ "$(id -u)" -eq 0 ] || isolate=(unshare --user --map-root-user --mount)
hide=hide
if ! "${isolate[@]}" true 2>/dev/null; then
  echo "test-install.sh: no mount namespace here (${isolate[*]} fails): the source tree stays readable in the runs below" >&2
  isolate=()
  hide=keep
fi
run_out_of_tree() {  # PREFIX NAME
  local installed="$1" name="$2"
  local run="$work/$name"
  mkdir -p "$run"
  printf 'waitfor "Adwick: Did receive ad" 30\nwait 0.5\nscreenshot ad\ntap "Yeah"\nwait 1\ntap 160 456\nwait 1\nquit\n' >"$run/script.txt"
  # Paths reach it as arguments, so any path is one word.
  cat >"$run/run.sh" <<'EOF'
set -euo pipefail
source_dir=$1 installed=$2 run=$3 hide=$4
if [ "$hide" = hide ]; then
  mount -t tmpfs -o size=1m tarnwick-hidden "$source_dir"
  [ -z "$(ls -A "$source_dir")" ]
fi
cd "$run"
coproc SANDBOX { exec "$installed/bin/tarnwick-sandbox" --port 0 --next-ad 01 --log "$run/sandbox.jsonl"; }
trap 'kill $SANDBOX_PID 2>/dev/null || true' EXIT
read -r -t 30 line <&"${SANDBOX[0]}"
env -u TW_BUNDLE_DIR TARNWICK_SANDBOX="${line##* }" "$installed/bin/tarnwick" --headless --audio "disk:$run/audio.wav" \
  --script "$run/script.txt" --output "$run/out"
EOF
  limit 120 ${isolate[@]+"${isolate[@]}"} bash "$run/run.sh" "$source_dir" "$installed" "$run" "$hide" >"$run/stdout.txt" 2>&1 \
    || { cat "$run/stdout.txt" "$run/out/headless.log" 2>/dev/null; fail "the $name application did not run out of the tree"; }
  grep -q "Adwick: Did receive ad" "$run/out/headless.log" || fail "$name: no ad"
  if grep -q "its button is silent" "$run/out/headless.log"; then fail "$name: sounds missing"; fi
  grep -q '"method":"POST","path":"/click/' "$run/sandbox.jsonl" || fail "$name: no click report"
  [ -s "$run/out/001-ad.png" ] || fail "$name: no screenshot"
}
step "the installed application runs with the source tree out of reach"
run_out_of_tree "$prefix" installed
step "the application extracted from the package runs with the source tree out of reach"
run_out_of_tree "$work/root/usr" packaged

step "lintian"
if command -v lintian >/dev/null; then
  limit 600 lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
  cat "$work/lintian.txt"
  if grep -q '^E:' "$work/lintian.txt"; then fail "lintian found errors in the package"; fi
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi
echo "test-install.sh: all checks passed ($(basename "$deb"))"
