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
  wine32:i386                           # runs the 32-bit x86 ones (needs the i386 architecture)
  locales                               # the Russian and Japanese locales of the Windows console tests
  g++-multilib qemu-user                # a 32-bit x86 xmrender, run in the tests
  openmpt123                            # the reference player the scoring stage compares with
  groff-base                            # groff, which lints the manual pages
)

case "${1:-test}" in
  play) packages=("${play_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *)
    echo "usage: scripts/setup.sh [play|test]" >&2
    exit 2
    ;;
esac

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    as_root=(no_root)
  fi
fi
no_root() {
  echo "setup: run as root to do this: $*" >&2
  exit 1
}

# Packages named with an architecture (wine32:i386) need it added first.
for package in "${packages[@]}"; do
  architecture=${package#*:}
  if [ "$architecture" != "$package" ] && [ "$architecture" != "$(dpkg --print-architecture)" ] &&
    ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    "${as_root[@]}" dpkg --add-architecture "$architecture"
  fi
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The Windows console tests run Wine in a Russian and a Japanese locale (code
# pages 866 and 932); a fresh machine has only C and POSIX.
if [ "${1:-test}" = test ]; then
  for locale_name in ru_RU ja_JP; do
    if ! locale -a 2>/dev/null | grep -qix "$locale_name.utf-\?8"; then
      echo "setup: generating the locale $locale_name.UTF-8"
      "${as_root[@]}" localedef -i "$locale_name" -c -f UTF-8 -A /usr/share/locale/locale.alias "$locale_name.UTF-8"
    fi
  done
fi
