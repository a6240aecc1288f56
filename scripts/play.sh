#!/usr/bin/env bash
# Installs what the program needs when it is missing (a compiler, CMake,
# pkg-config, SDL2), builds the program alone into build/ (no tests, no
# benchmarks) and plays the song.
#
#   bash scripts/play.sh [--build-only]
#
# --build-only: the same set-up and build, without playing (for scripts and CI).
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
case "${1:-}" in
  "") ;;
  --build-only) build_only=true ;;
  *)
    echo "usage: scripts/play.sh [--build-only]" >&2
    exit 2
    ;;
esac

bash scripts/setup.sh play
build_dir="${QUILL_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DQUILL_TESTS=OFF -DQUILL_BENCH=OFF
cmake --build "$build_dir" --target quillamoro --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
if $build_only; then
  exit 0
fi
exec "$build_dir/bin/quillamoro"
