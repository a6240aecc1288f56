#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer, AddressSanitizer and UndefinedBehavior-
# Sanitizer, of one of two targets, for SECONDS seconds (default 600):
#
#   bash scripts/fuzz.sh [load|play] [SECONDS]
#
#   load  fuzz_xm_load: the loader alone, each module checked against the
#         rules the sequencer and the mixer rely on, then freed
#   play  fuzz_xm_play (the default): load, playback reset, a quarter second
#         of ring fills, stop, free, and a second play that must sound the same
#
# `bash scripts/fuzz.sh SECONDS` is the play target, as before there were two.
# Seeds: tests/fuzz/seeds (written by write_fuzz_seeds), tests/fuzz/regressions
# (inputs that once failed) and the real songs in tests/corpus, read where
# they are; the values of the format come from tests/fuzz/xm.dict. What the
# fuzzer adds goes to build-fuzz/corpus-TARGET, which later runs start from; a
# failing input is written to build-fuzz/artifacts/ and the run ends with a
# non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/fuzz.sh [load|play] [SECONDS]" >&2
  exit 2
}
target=play
if (($# > 0)) && ! [[ "$1" =~ ^[0-9]+$ ]]; then
  target="$1"
  shift
fi
case "$target" in
  load | play) ;;
  *) usage ;;
esac
(($# <= 1)) || usage
seconds="${1:-600}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((10#$seconds < 1)); then
  usage
fi

bash scripts/setup.sh test
build_dir="${QUILL_FUZZ_BUILD_DIR:-build-fuzz}"
program="fuzz_xm_$target"
cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DQUILL_FUZZ=ON -DQUILL_TESTS=OFF -DQUILL_BENCH=OFF \
  -DQUILL_SANITIZE= -DQUILL_SONG= >/dev/null
cmake --build "$build_dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "$program"

corpus="$build_dir/corpus-$target"
mkdir -p "$corpus" "$build_dir/artifacts"
seeds=(tests/fuzz/seeds tests/fuzz/regressions tests/corpus)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
# libFuzzer reports progress many times a second: the whole log goes to a
# file, and only its end is shown (more of it when the run fails).
log="$build_dir/fuzz-$target.log"
status=0
# Inputs up to 64 KiB: headers, patterns and short samples are what the
# format's structure lives in; longer inputs only cost time to copy and decode.
"$build_dir/bin/$program" -max_total_time="$((10#$seconds))" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -dict=tests/fuzz/xm.dict -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$target-" \
  "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
if ((status != 0)); then
  tail -n 120 "$log"
  echo "fuzz run of $program failed (status $status); full log: $log, failing input in $build_dir/artifacts/" >&2
  exit "$status"
fi
tail -n 12 "$log"
