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
  tsan)
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_SANITIZE=thread)
    if command -v ccache >/dev/null; then
      flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    ;;
  *) echo "unknown configuration: $config (release, asan or tsan)" >&2; exit 2 ;;
esac
cmake -S . -B "build/$config" "${flags[@]}" >/dev/null
if (($#)); then
  cmake --build "build/$config" -j"$(nproc)" --target "$@"
else
  cmake --build "build/$config" -j"$(nproc)"
fi
