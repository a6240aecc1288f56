#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer, AddressSanitizer and UndefinedBehavior-
# Sanitizer, for SECONDS seconds (default 600):
#
#   bash scripts/fuzz.sh [load|play|all] [SECONDS]
#
#   load  fuzz_xm_load: the loader alone, each module checked against the
#         rules the sequencer and the mixer rely on and its patterns against
#         a byte-at-a-time reading, then freed
#   play  fuzz_xm_play (the default): load, playback reset, a quarter second
#         of ring fills, stop, free, and a second play that must sound the same
#   all   both targets, built once, then run for SECONDS each: side by side
#         on a machine with two cores or more, else one after the other
#
# `bash scripts/fuzz.sh SECONDS` is the play target, as before there were two.
# Seeds: tests/fuzz/seeds (written by write_fuzz_seeds), tests/fuzz/regressions
# (inputs that once failed), the real songs in tests/corpus and the kept
# corpus of earlier long runs in tests/fuzz/corpus/TARGET, read where they
# are; the values of the format come from tests/fuzz/xm.dict. What the fuzzer
# adds goes to build-fuzz/corpus-TARGET, which later runs start from; a
# failing input is written to build-fuzz/artifacts/ and the run ends with a
# non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/fuzz.sh [load|play|all] [SECONDS]" >&2
  exit 2
}
target=play
if (($# > 0)) && ! [[ "$1" =~ ^[0-9]+$ ]]; then
  target="$1"
  shift
fi
case "$target" in
  load | play) targets=("$target") ;;
  all) targets=(load play) ;;
  *) usage ;;
esac
(($# <= 1)) || usage
seconds="${1:-600}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((10#$seconds < 1)); then
  usage
fi

bash scripts/setup.sh test
build_dir="${QUILL_FUZZ_BUILD_DIR:-build-fuzz}"
mkdir -p "$build_dir/artifacts"
programs=()
for t in "${targets[@]}"; do programs+=("fuzz_xm_$t"); done
# One build at a time in the folder: two calls side by side would otherwise
# configure and link over each other.
(
  flock 9
  cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DQUILL_FUZZ=ON -DQUILL_TESTS=OFF -DQUILL_BENCH=OFF \
    -DQUILL_SANITIZE= -DQUILL_SONG= >/dev/null
  cmake --build "$build_dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${programs[@]}"
) 9>"$build_dir/.build-lock"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# Runs one target; libFuzzer reports progress many times a second: the whole
# log goes to a file, and only its end is shown (more of it when it fails).
run_target() {
  local t="$1" corpus="$build_dir/corpus-$1" log="$build_dir/fuzz-$1.log" status=0
  mkdir -p "$corpus"
  local seeds=(tests/fuzz/seeds tests/fuzz/regressions tests/corpus)
  [ -d "tests/fuzz/corpus/$t" ] && seeds+=("tests/fuzz/corpus/$t")
  # Inputs up to 64 KiB: headers, patterns and short samples are what the
  # format's structure lives in; longer inputs only cost time to copy and decode.
  "$build_dir/bin/fuzz_xm_$t" -max_total_time="$((10#$seconds))" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -dict=tests/fuzz/xm.dict -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$t-" \
    "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    tail -n 120 "$log"
    echo "fuzz run of fuzz_xm_$t failed (status $status); full log: $log, failing input in $build_dir/artifacts/" >&2
    return "$status"
  fi
  echo "== fuzz_xm_$t"
  tail -n 12 "$log"
}

status=0
if ((${#targets[@]} > 1)) && (($(nproc) >= 2)); then
  pids=()
  for t in "${targets[@]}"; do
    run_target "$t" >"$build_dir/summary-$t.txt" 2>&1 &
    pids+=($!)
  done
  for k in "${!pids[@]}"; do
    wait "${pids[$k]}" || status=$?
    cat "$build_dir/summary-${targets[$k]}.txt"
  done
else
  for t in "${targets[@]}"; do run_target "$t" || status=$?; done
fi
exit "$status"
