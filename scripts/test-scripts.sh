#!/usr/bin/env bash
# The test command's own scripts, in a fresh copy of the tree (scripts/test.sh
# runs this): the play command's set-up and build (play.sh --build-only), then
# the Windows stage's helper build in the build/ that play.sh configured
# without the tests, which once stopped the test command after eight
# minutes; and the benchmark scripts' usage errors. Under a minute on two
# cores, most of it the play command's build.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# What a clone holds (with any work not yet committed), never a build folder.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$scratch"
else
  tar --exclude='./build*' -cf - . | tar -xf - -C "$scratch"
fi
cd "$scratch"
unset QUILL_BUILD_DIR

failures=()
check() {
  local what=$1
  shift
  if "$@" >"$scratch/step.log" 2>&1; then
    echo "  ok: $what"
  else
    echo "  FAILED: $what; its output ends:"
    tail -n 20 "$scratch/step.log" | sed 's/^/    /'
    failures+=("$what")
  fi
}
usage_error() {
  local status=0
  "$@" >/dev/null 2>"$scratch/usage.err" </dev/null || status=$?
  [ "$status" -eq 2 ] && grep -q '^usage: ' "$scratch/usage.err" && ! grep -q 'unbound variable' "$scratch/usage.err"
}

check "play.sh --build-only builds the program and plays nothing" \
  bash -c 'bash scripts/play.sh --build-only </dev/null && test -x build/bin/quillamoro'
check "the Windows stage's helper build, after play.sh configured build/" \
  bash -c 'bash scripts/test-windows.sh --helpers-only && test -x build/bin/write_short_song && test -x build/bin/xmrender'
check "bench/compare-peers --runs without a number: a usage error" usage_error bench/compare-peers --runs
check "bench/play-cpu --seconds without a number: a usage error" usage_error bench/play-cpu --seconds

if ((${#failures[@]} == 0)); then
  echo "scripts: all checks passed"
else
  echo "scripts: ${#failures[@]} checks FAILED" >&2
  exit 1
fi
