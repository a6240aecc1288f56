#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build_dir="${QUILL_BUILD_DIR:-build}"
cmake -S . -B "$build_dir"
cmake --build "$build_dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# The tests make their own terminals; they read nothing from ours.
ctest --test-dir "$build_dir" --output-on-failure </dev/null
