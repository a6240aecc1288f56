#!/usr/bin/env bash
# Installs what is missing (the program's packages and the test tool chain:
# GoogleTest, Google Benchmark, the sanitizer runtimes, clang, the Windows
# cross-compilers, Wine and qemu), builds and runs every test: the whole suite
# under AddressSanitizer with UndefinedBehaviorSanitizer (build-asan/), the
# playback tests under ThreadSanitizer (build-tsan/), 30 seconds of each fuzz
# target (build-fuzz/), the test command's own scripts from a fresh copy
# (scripts/test-scripts.sh), the Windows builds (scripts/test-windows.sh), and last
# the plain build in build/ with tests and benchmarks, whose CTest summary is
# the closing line.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
build_dir="${QUILL_BUILD_DIR:-build}"

# Any sanitizer report fails the test that caused it, in the test programs and
# in the programs they start (which inherit these settings).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# Every stage names each option it needs: a build folder's cache may come
# from another command (scripts/play.sh configures build/ without the tests,
# a reader may have built another song in), and must not decide what is tested.
options=(-DQUILL_TESTS=ON -DQUILL_AUDIO=ON -DQUILL_FUZZ=OFF -DQUILL_SONG= -DQUILL_SHORT_SONG=)

# The tests make their own terminals; they read nothing from ours.
echo "== AddressSanitizer and UndefinedBehaviorSanitizer: every test"
cmake -S . -B build-asan "${options[@]}" -DQUILL_SANITIZE=address,undefined -DQUILL_BENCH=OFF
cmake --build build-asan --parallel "$jobs"
ctest --test-dir build-asan --output-on-failure </dev/null

echo "== ThreadSanitizer: the output thread, play and stop, module_free during play, players on two threads, the keys"
cmake -S . -B build-tsan "${options[@]}" -DQUILL_SANITIZE=thread -DQUILL_BENCH=OFF
cmake --build build-tsan --parallel "$jobs" \
  --target test_player test_play_threads test_playback_e2e test_terminal_e2e test_song_argument_e2e \
  test_players_apart test_library_api test_seek test_song_lists_e2e test_player_keys_e2e
ctest --test-dir build-tsan --output-on-failure \
  -R '^(OutputSizes|PlayerTest|PlayThreads|PlaybackEndToEnd|TerminalEndToEnd|SongArgument|TwoPlayers|RenderAndRing|LibraryApi|Seek|SongLists|PlayerKeys)\.' </dev/null

echo "== libFuzzer: 30 seconds of the loader, 30 seconds of load, play and free"
bash scripts/fuzz.sh all 30

echo "== The test command's own scripts: the play command's build, then the Windows stage's, from a fresh copy"
bash scripts/test-scripts.sh

echo "== Windows: the cross-built executables under Wine, 32-bit numerics under qemu-i386"
bash scripts/test-windows.sh

echo "== Every test"
# Tests and benchmarks on, also in a build/ that scripts/play.sh configured without them.
cmake -S . -B "$build_dir" "${options[@]}" -DQUILL_SANITIZE= -DQUILL_BENCH=ON
cmake --build "$build_dir" --parallel "$jobs"
ctest --test-dir "$build_dir" --output-on-failure </dev/null
