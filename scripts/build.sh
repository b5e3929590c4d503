#!/usr/bin/env bash
# Configures and builds one configuration: release (default), asan or tsan;
# every target, or only those named after the configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
config="${1:-release}"
shift || true
case "$config" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_SANITIZE=ON) ;;
  tsan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_SANITIZE=thread) ;;
  *) echo "unknown configuration: $config (release, asan or tsan)" >&2; exit 2 ;;
esac
# A compiler cache, where there is one, makes rebuilds and other checkouts of
# the same tree cheap; paths below the parent folder are cached relative.
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
fi
cmake -S . -B "build/$config" "${flags[@]}" >/dev/null
if (($#)); then
  cmake --build "build/$config" -j"$(nproc)" --target "$@"
else
  cmake --build "build/$config" -j"$(nproc)"
fi
