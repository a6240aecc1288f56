#!/usr/bin/env bash
# Coverage-guided fuzzing of the whole play path (load, playback reset, ring
# fills, stop, free) with libFuzzer, AddressSanitizer and UndefinedBehavior-
# Sanitizer, for SECONDS seconds (default 600).
#
#   bash scripts/fuzz.sh [SECONDS]
#
# Seeds: tests/fuzz/seeds (written by write_fuzz_seeds), tests/fuzz/regressions
# (inputs that once failed) and the real songs in tests/corpus, read where
# they are. What the fuzzer adds goes to build-fuzz/corpus, which later runs
# start from; a failing input is written to build-fuzz/artifacts/ and the run
# ends with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi

bash scripts/setup.sh
build_dir="${QUILL_FUZZ_BUILD_DIR:-build-fuzz}"
cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DQUILL_FUZZ=ON -DQUILL_TESTS=OFF -DQUILL_BENCH=OFF >/dev/null
cmake --build "$build_dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target fuzz_xm_play

mkdir -p "$build_dir/corpus" "$build_dir/artifacts"
seeds=(tests/fuzz/seeds)
for directory in tests/fuzz/regressions tests/corpus; do
  if [ -d "$directory" ]; then
    seeds+=("$directory")
  fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
# libFuzzer reports progress many times a second: the whole log goes to a
# file, and only its end is shown (more of it when the run fails).
log="$build_dir/fuzz.log"
status=0
"$build_dir/bin/fuzz_xm_play" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/" "$build_dir/corpus" "${seeds[@]}" \
  >"$log" 2>&1 || status=$?
if ((status != 0)); then
  tail -n 120 "$log"
  echo "fuzz run failed (status $status); full log: $log, failing input in $build_dir/artifacts/" >&2
  exit "$status"
fi
tail -n 12 "$log"
