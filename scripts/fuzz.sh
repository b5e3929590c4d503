#!/usr/bin/env bash
# usage: scripts/fuzz.sh [SECONDS [TARGET...]]
# Builds the fuzz configuration (clang, libFuzzer, AddressSanitizer and
# UBSan) in build/fuzz and runs every fuzz target (or the TARGETs named) for
# SECONDS each (default 60), starting from its committed corpus. New inputs go to build/fuzz/corpora,
# findings to build/fuzz/findings. Prints each target's executions and
# coverage; exits non-zero when a target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [SECONDS [TARGET...]]" >&2; exit 2 ;;
esac
shift $(( $# > 0 ? 1 : 0 ))
chosen=("$@")

cc=clang; cxx=clang++
if ! command -v clang++ >/dev/null && command -v clang++-14 >/dev/null; then
  cc=clang-14; cxx=clang++-14
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=$cc CXX=$cxx cmake -S . -B build/fuzz -DTW_FUZZ=ON -DTW_SANITIZE=ON -DTW_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
if [ ${#chosen[@]} -gt 0 ]; then
  cmake --build build/fuzz -j"$(nproc)" --target "${chosen[@]}"
else
  cmake --build build/fuzz -j"$(nproc)" --target fuzzers
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt"
mkdir -p build/fuzz/corpora build/fuzz/findings build/fuzz/logs
status=0
printf '%-24s %12s %8s %8s  %s\n' target executions cov ft result
while read -r name binary corpus; do
  [ -n "$name" ] || continue
  if [ ${#chosen[@]} -gt 0 ] && [[ " ${chosen[*]} " != *" $name "* ]]; then
    continue
  fi
  work="build/fuzz/corpora/$name"
  log="build/fuzz/logs/$name.log"
  mkdir -p "$work"
  result=clean
  "$binary" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$name-" "$work" "$corpus" >"$log" 2>&1 || { result="FINDING (see $log)"; status=1; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-24s %12s %8s %8s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done < build/fuzz/fuzz-targets.txt
exit $status
