#!/bin/bash
# The library as another project sees it: installed from the build tree into
# a temporary prefix (never the system's), with the programs and their manual
# pages checked where they land, then the examples built against
# that package both ways, with find_package and with pkg-config, and run.
# render_wav's sound must be xmrender's, bit for bit, for an XM song and for a
# MOD song, each under its format's replay.
#   tests/library/outside_project.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
song=$source_dir/tests/corpus/vor--mph.xm
mod_song=$source_dir/tests/corpus/bomberclone-data--cinderella_clown.mod

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in include/quillamoro.h lib/libquillamoro.a lib/pkgconfig/quillamoro.pc \
            lib/cmake/quillamoro/quillamoroConfig.cmake; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
# The programs run from where they landed, and the manual pages are the
# project's own.
for program in quillamoro xmrender; do
  [ -x "$prefix/bin/$program" ] || { echo "not installed: bin/$program"; exit 1; }
  said=$("$prefix/bin/$program" --version) || { echo "bin/$program --version failed"; exit 1; }
  [ "$said" = "$("$build/bin/$program" --version)" ] || { echo "bin/$program --version says '$said'"; exit 1; }
  cmp -s "$source_dir/docs/man/$program.1" "$prefix/share/man/man1/$program.1" ||
    { echo "share/man/man1/$program.1 is not docs/man/$program.1"; exit 1; }
done
soname=$(objdump -p "$prefix"/lib/libquillamoro.so | awk '/SONAME/ {print $2}')
[ "$soname" = libquillamoro.so.1 ] || { echo "SONAME is '$soname'"; exit 1; }
# The interface alone leaves the shared library.
exported=$(nm -D --defined-only "$prefix"/lib/libquillamoro.so | awk '{print $NF}')
others=$(grep -v '^quill_' <<< "$exported" || true)
[ -z "$others" ] || { echo "exported beside the interface:"; echo "$others"; exit 1; }
# One of the first calls, and those 1.3.0 added.
for name in quill_render_int16 quill_song_format quill_song_default_replay quill_player_set_stereo; do
  grep -qx "$name" <<< "$exported" || { echo "$name is not exported"; exit 1; }
done

"$build"/bin/xmrender --song "$song" --replay tracker --seconds 2 "$work/reference.wav" >/dev/null
"$build"/bin/xmrender --song "$mod_song" --replay protracker --seconds 2 "$work/mod-reference.wav" >/dev/null
same_sound() {  # the data after the 44-byte headers; $2: the reference, by default the XM's
  cmp <(tail -c +45 "${2:-$work/reference.wav}") <(tail -c +45 "$1") || { echo "$1: not xmrender's sound"; exit 1; }
}
play_disk() {  # the SDL example on SDL's file-writing driver, for a second
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$2.raw" "$1" "$song" 1 >/dev/null 2>"$work/$2.log" ||
    { cat "$work/$2.log"; exit 1; }
  [ -s "$work/$2.raw" ] || { echo "$1 played nothing"; exit 1; }
}

echo "find_package(quillamoro):"
cmake -S "$source_dir/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
"$work/cmake-build/render_wav" "$song" "$work/cmake.wav" 2
same_sound "$work/cmake.wav"
play_disk "$work/cmake-build/sdl_callback" cmake

echo "pkg-config quillamoro:"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cc -std=c99 -Wall -Werror "$source_dir/examples/render_wav.c" $(pkg-config --cflags --libs quillamoro) \
   -Wl,-rpath,"$prefix/lib" -o "$work/render_wav"
cc -std=c99 -Wall -Werror "$source_dir/examples/sdl_callback.c" $(pkg-config --cflags --libs quillamoro sdl2) \
   -Wl,-rpath,"$prefix/lib" -o "$work/sdl_callback"
"$work/render_wav" "$song" "$work/pkg.wav" 2
same_sound "$work/pkg.wav"
"$work/render_wav" "$mod_song" "$work/pkg-mod.wav" 2
same_sound "$work/pkg-mod.wav" "$work/mod-reference.wav"
play_disk "$work/sdl_callback" pkg

echo "pkg-config --static quillamoro:"
cc -std=c99 -Wall -Werror "$source_dir/examples/render_wav.c" $(pkg-config --cflags quillamoro) \
   "$prefix/lib/libquillamoro.a" $(pkg-config --static --libs-only-l quillamoro | sed 's/-lquillamoro//') \
   -o "$work/render_wav_static"
if objdump -p "$work/render_wav_static" | grep -q 'NEEDED.*libquillamoro'; then
  echo "the static build links the shared library"; exit 1
fi
"$work/render_wav_static" "$song" "$work/static.wav" 2
same_sound "$work/static.wav"
echo "the installed library works both ways"
