#!/usr/bin/env bash
# Installs the Debian packages of a set, when any of them is missing. Needs
# root (or sudo) only when it has to install.
#
#   bash scripts/setup.sh play   what building and playing the program need
#   bash scripts/setup.sh test   that, and what the tests, the sanitizer and
#                                fuzz builds and the benchmarks need (also
#                                with no set named)
set -euo pipefail

play_packages=(
  build-essential cmake g++ pkg-config  # compiler and build
  libsdl2-dev                           # the audio device
)
test_packages=(
  "${play_packages[@]}"
  libgtest-dev libbenchmark-dev         # tests and benchmarks
  libasan8 libubsan1 libtsan2           # g++ sanitizer runtimes
  clang libclang-rt-14-dev              # libFuzzer and clang's sanitizer runtimes
  g++-mingw-w64-i686 g++-mingw-w64-x86-64  # the Windows builds
  wine wine64                           # runs the x86-64 Windows executables in the tests
  g++-multilib qemu-user                # a 32-bit x86 xmrender, run in the tests
  openmpt123                            # the reference player the scoring stage compares with
)

case "${1:-test}" in
  play) packages=("${play_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *)
    echo "usage: scripts/setup.sh [play|test]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "setup: these packages are missing; run as root to install them: ${missing[*]}" >&2
    exit 1
  fi
fi
echo "setup: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
