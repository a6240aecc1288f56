#!/usr/bin/env bash
# Installs what is missing, builds the program into build/ and plays the song.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build_dir="${QUILL_BUILD_DIR:-build}"
cmake -S . -B "$build_dir"
cmake --build "$build_dir" --target quillamoro --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
exec "$build_dir/bin/quillamoro"
