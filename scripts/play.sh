#!/usr/bin/env bash
# Installs what the program needs when it is missing (a compiler, CMake,
# pkg-config, SDL2), builds the program alone into build/ (no tests, no
# benchmarks) and plays the song.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh play
build_dir="${QUILL_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DQUILL_TESTS=OFF -DQUILL_BENCH=OFF
cmake --build "$build_dir" --target quillamoro --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec "$build_dir/bin/quillamoro"
