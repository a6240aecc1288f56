#!/usr/bin/env bash
# The Windows builds, proven on this Linux machine (scripts/test.sh runs this):
#  - xmrender.exe (x86-64) under Wine renders the embedded song and every
#    corpus song, 60 s each under each replay of its format (compact and
#    tracker for XM, protracker for MOD), byte for byte as the Linux xmrender
#    does;
#  - a 32-bit x86 Linux xmrender (SSE2, no SDL) under qemu-i386 does too;
#  - bad input to xmrender.exe: one error line, exit status 2, no file left;
#  - quillamoro.exe with the short test song under Wine on a pseudo-terminal:
#    title and banner shown, ends by itself with status 0, and what reached
#    ALSA (through the test's own ALSA configuration, into a file) equals
#    xmrender's render from the first sound on;
#  - the 32-bit and 64-bit executables are console programs of the right
#    machine importing system DLLs only, within their size caps;
#  - the 32-bit executables under 32-bit Wine (wine32:i386): renders, bad
#    input and the program on a pseudo-terminal, as the 64-bit ones; without
#    a 32-bit Wine that runs, this stage fails;
#  - names in Latin, CJK and emoji characters, in and out, and shown;
#  - Ctrl+C on the console: the status line closed, STATUS_CONTROL_C_EXIT;
#  - Escape typed into the console's input ends the program, status 0;
#  - keys typed while two songs play: the keys line, pause, seek, the next
#    song (its credit, its sound), a track muted and q to end, status 0;
#  - the banner's frame on Russian and Japanese consoles (code pages 866, 932).
# Ends with one line: "windows: all N checks passed" or what failed.
#
#   bash scripts/test-windows.sh [--helpers-only]
#
# --helpers-only: only the Linux build of the helpers the checks use
# (xmrender, write_short_song), as a test of this script's set-up.
set -euo pipefail
cd "$(dirname "$0")/.."

helpers_only=false
case "${1:-}" in
    "") ;;
    --helpers-only) helpers_only=true ;;
    *)
        echo "usage: scripts/test-windows.sh [--helpers-only]" >&2
        exit 2
        ;;
esac

jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
linux_build="${QUILL_BUILD_DIR:-build}"
x64=build-windows-x64
x86=build-windows-x86
linux_x86=build-linux-x86
work="$x64/test"
started=$SECONDS

checks=0
failures=()
section() { echo "== Windows: $1 (at $((SECONDS - started)) s)"; }
pass() { checks=$((checks + 1)); echo "  ok: $1"; }
fail() { checks=$((checks + 1)); failures+=("$1"); echo "  FAILED: $1"; }
# A check this machine cannot make at all, named in the closing line.
skipped=()
skip() { skipped+=("$1"); echo "  SKIPPED: $1"; }

# Byte offset, past `skip` bytes, of the first frame (4 bytes) holding a
# non-zero byte; the file's length when it is all zeros.
first_sound() {
    local file=$1 skip=$2 report
    report=$(cmp -i "$skip:0" "$file" /dev/zero 2>&1 || true)
    if [[ $report =~ differ:\ (byte|char)\ ([0-9]+) ]]; then
        echo $(((BASH_REMATCH[2] - 1) / 4 * 4))
    else
        echo $(($(stat -c %s "$file") - skip))
    fi
}

section "builds"
# The options the helpers need, whoever configured the folder before
# (scripts/play.sh builds it without the tests, where write_short_song lives).
cmake -S . -B "$linux_build" -DQUILL_TESTS=ON -DQUILL_SANITIZE= -DQUILL_FUZZ=OFF -DQUILL_SONG= >/dev/null
cmake --build "$linux_build" --parallel "$jobs" --target xmrender write_short_song
if $helpers_only; then
    echo "windows: the helpers are built"
    exit 0
fi
mkdir -p "$work"
"$linux_build/bin/write_short_song" "$work/short_song.xm"
cmake --preset windows-x64 -DQUILL_SHORT_SONG="$PWD/$work/short_song.xm" -DQUILL_SONG= >/dev/null
cmake --build --preset windows-x64 --parallel "$jobs"
cmake --build "$x64" --parallel "$jobs" --target quillamoro_short_song type_keys
cmake --preset windows-x86 -DQUILL_SHORT_SONG="$PWD/$work/short_song.xm" -DQUILL_SONG= >/dev/null
cmake --build --preset windows-x86 --parallel "$jobs"
cmake --build "$x86" --parallel "$jobs" --target quillamoro_short_song
cmake -S . -B "$linux_x86" -DQUILL_AUDIO=OFF -DQUILL_TESTS=OFF -DQUILL_BENCH=OFF -DCMAKE_BUILD_TYPE=Release \
    -DQUILL_SANITIZE= -DQUILL_SONG= \
    "-DCMAKE_CXX_FLAGS=-m32 -msse2 -mfpmath=sse" -DCMAKE_EXE_LINKER_FLAGS=-m32 >/dev/null
cmake --build "$linux_x86" --parallel "$jobs" --target xmrender

section "executable headers"
system_dlls='^(KERNEL32|USER32|WINMM|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'
check_header() {
    local objdump=$1 exe=$2 format=$3 headers imports
    headers=$("$objdump" -p "$exe")
    if grep -q "file format $format\$" <<<"$headers" && grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$headers"; then
        pass "$exe: $format, console subsystem"
    else
        fail "$exe: not a $format console program"
    fi
    imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
    if [ -n "$imports" ] && ! grep -Eiv "$system_dlls" <<<"$imports" >/dev/null; then
        pass "$exe imports system DLLs only: $(tr '\n' ' ' <<<"$imports")"
    else
        fail "$exe imports more than system DLLs: $(tr '\n' ' ' <<<"$imports")"
    fi
}
for exe in quillamoro xmrender; do
    check_header i686-w64-mingw32-objdump "$x86/bin/$exe.exe" pei-i386
    check_header x86_64-w64-mingw32-objdump "$x64/bin/$exe.exe" pei-x86-64
done

section "sizes"
# The program with today's 134 KB song, and the renderer. A cap goes up only
# with a note of what the bytes buy.
check_size() {
    local exe=$1 cap=$2 size
    size=$(stat -c %s "$exe")
    if [ "$size" -le "$cap" ]; then pass "$exe: $size bytes (cap $cap)"; else fail "$exe: $size bytes, over the cap of $cap"; fi
}
# 256 KB until the tracker replay came: its rows, ticks, tables and the
# command table added about 26 KB to the program (242,176 -> 268,288 bytes).
# 288 KB until songs came in lists: folders walked, playlists read, the
# shuffle, gapless play through the song queue and --info with the compact
# replay's findings added about 44 KB (269,312 -> 312,832 bytes).
# 320 KB until the player's keys came: the keys from the console's events,
# pause, seeks with the ring's checkpoints, previous and next through the
# line-up, --mute, --solo and --buffer, and the meters line added about 15 KB
# (312,832 -> about 328,000 bytes).
# MOD songs fit under it: the MOD loader, the protracker replay and --stereo
# added about 19 KB (328,192 -> 347,136 bytes).
check_size "$x86/bin/quillamoro.exe" $((352 * 1024))
check_size "$x86/bin/xmrender.exe" $((384 * 1024))
check_size "$x64/bin/xmrender.exe" $((384 * 1024))

# Wine: a prefix of the test's own, made once (the first start takes a while).
export WINEPREFIX="$PWD/$x64/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# `script` runs its command with $SHELL, which CI leaves unset (/bin/sh, dash).
# When a Ctrl+C on the pseudo-terminal raises SIGINT, dash dies of it at once,
# before it prints the program's status; bash waits for the program, which
# takes the signal as its Ctrl+C and ends with its own status.
export SHELL=/bin/bash
# Wine turns Unix file names into Windows ones through the locale's charset:
# the names tests need UTF-8 even where the caller's shell has no locale.
unset LC_ALL LC_CTYPE
export LANG=C.UTF-8
# Each machine's own loader: with wine32 installed, `wine` is the 32-bit one.
wine_x64() { WINELOADER=/usr/lib/wine/wine64 /usr/lib/wine/wine64 "$@"; }
wine_x86() { WINELOADER=/usr/lib/wine/wine /usr/lib/wine/wine "$@"; }
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    section "making the Wine prefix"
    wine_x64 wineboot -i >/dev/null 2>&1 || true
    wine_x64 reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >/dev/null 2>&1
    wineserver -w
fi

section "32-bit Wine"
machines=(x64)
x86_version=$(wine_x86 "$x86/bin/xmrender.exe" --version 2>&1 | tr -d '\r' | tail -n 1 || true)
if [ "$x86_version" = "$("$linux_build/bin/xmrender" --version)" ]; then
    pass "32-bit Wine runs the x86 executables"
    machines+=(x86)
elif [ ! -x /usr/lib/wine/wine ]; then
    fail "32-bit Wine is missing (wine32:i386; bash scripts/setup.sh test installs it): the x86 executables were not run"
elif [[ $(LC_ALL=C "$linux_x86/bin/xmrender" --version 2>&1 || true) == *"Exec format error"* ]]; then
    # Some virtual machines' kernels are built without 32-bit x86 support:
    # there no 32-bit program starts, Wine's included. The 32-bit numerics
    # are still checked under qemu-i386 below.
    skip "32-bit Wine is installed, but this machine's kernel runs no 32-bit x86 program (Exec format error): the x86 executables were not run under Wine"
else
    fail "32-bit Wine does not run the x86 executables here ($x86_version): they were not run"
fi

section "renders under each replay, against the Linux xmrender"
songs=("" tests/corpus/*.xm tests/corpus/*.mod)
for song in "${songs[@]}"; do
    replays=(compact tracker)
    [[ $song == *.mod ]] && replays=(protracker)
    for replay in "${replays[@]}"; do
        name="$(basename "${song:-embedded}").$replay"
        args=(--seconds 60 --replay "$replay")
        [ -n "$song" ] && args+=(--song "$song")
        "$linux_build/bin/xmrender" "${args[@]}" "$work/$name.linux.wav"
        for machine in "${machines[@]}"; do
            build_dir=build-windows-$machine
            if "wine_$machine" "$build_dir/bin/xmrender.exe" "${args[@]}" "$work/$name.wine.wav" &&
                cmp -s "$work/$name.linux.wav" "$work/$name.wine.wav"; then
                pass "xmrender.exe ($machine) under Wine: $name"
            else
                fail "xmrender.exe ($machine) under Wine: $name differs"
            fi
            rm -f "$work/$name.wine.wav"
        done
        if qemu-i386 -L / "$linux_x86/bin/xmrender" "${args[@]}" "$work/$name.x86.wav" &&
            cmp -s "$work/$name.linux.wav" "$work/$name.x86.wav"; then
            pass "32-bit xmrender under qemu-i386: $name"
        else
            fail "32-bit xmrender under qemu-i386: $name differs"
        fi
        rm -f "$work/$name.linux.wav" "$work/$name.wine.wav" "$work/$name.x86.wav"
    done
done

section "bad input to xmrender.exe, against the Linux xmrender"
# Bad input files get one error line; a usage error a second one pointing at --help.
# Either way the Windows build says what the Linux build says, with status
# 2, and leaves no file behind (a temporary one included).
bad_cases=(
    "1|a missing song|--song $work/no-such-song.xm $work/bad.wav"
    "1|a song that is not XM|--song tests/corpus/COPYRIGHT-vor $work/bad.wav"
    "1|an output folder that does not exist|--seconds 1 $work/no-such-folder/bad.wav"
    "2|an unknown option|--loud $work/bad.wav"
)
for machine in "${machines[@]}"; do
    for bad_case in "${bad_cases[@]}"; do
        IFS='|' read -r expected_lines what arguments <<<"$bad_case"
        read -r -a args <<<"$arguments"
        rm -f "$work/bad.wav"
        files_before=$(ls -a "$work")
        linux_status=0
        "$linux_build/bin/xmrender" "${args[@]}" >/dev/null 2>"$x64/bad.linux.err" </dev/null || linux_status=$?
        status=0
        "wine_$machine" "build-windows-$machine/bin/xmrender.exe" "${args[@]}" >"$x64/bad.out" 2>"$x64/bad.err" </dev/null || status=$?
        tr -d '\r' <"$x64/bad.err" >"$x64/bad.wine.err"
        lines=$(grep -c . "$x64/bad.wine.err" || true)
        rm -f "$x64/bad.err" "$x64/bad.out"
        if [ "$status" -eq 2 ] && [ "$linux_status" -eq 2 ] && [ "$lines" -eq "$expected_lines" ] &&
            cmp -s "$x64/bad.linux.err" "$x64/bad.wine.err" && [ "$(ls -a "$work")" = "$files_before" ]; then
            pass "xmrender.exe ($machine), $what: $(head -n 1 "$x64/bad.wine.err")"
        else
            fail "xmrender.exe ($machine), $what: status $status (Linux $linux_status), $lines error lines, $(cmp -s "$x64/bad.linux.err" "$x64/bad.wine.err" && echo "same text as Linux" || echo "text differs from Linux"), files before: $files_before, after: $(ls -a "$work")"
        fi
        rm -f "$x64/bad.linux.err" "$x64/bad.wine.err"
    done
done
# A render that fails over an existing file leaves that file as it was.
echo "keep me" >"$work/kept.wav"
files_before=$(ls -a "$work")
status=0
wine_x64 "$x64/bin/xmrender.exe" --song "$work/no-such-song.xm" "$work/kept.wav" 2>/dev/null || status=$?
if [ "$status" -eq 2 ] && [ "$(cat "$work/kept.wav")" = "keep me" ] && [ "$(ls -a "$work")" = "$files_before" ]; then
    pass "xmrender.exe, failing over an existing file: the file is kept, nothing else left"
else
    fail "xmrender.exe, failing over an existing file: status $status, or the file changed, or a file was left"
fi
rm -f "$work/kept.wav"

# The Wine command of a machine, for the shell that `script` starts.
wine_command() {
    local loader=/usr/lib/wine/wine
    [ "$1" = x64 ] && loader=/usr/lib/wine/wine64
    echo "env WINELOADER=$loader $loader"
}

capture="$PWD/$work/capture.raw"
cat >"$work/alsa.conf" <<EOF
pcm.sink { type null }
pcm.!default { type file slave.pcm "sink" format "raw" file "$capture" }
EOF
title='" Quillamoro " by Norvek [press ESC to exit]'
double=$(printf '═%.0s' {1..33})
single=$(printf '─%.0s' {1..33})
framed() { printf '║%-33s║' "$1"; }
banner="╔$double╗
$(framed '           "QUILLAMORO"')
║$single║
$(framed ' Music : Norvek')
$(framed ' Code  : Brenwix/Ulmetra')
╠$double╣
$(framed ' Visit : www.quillamoro.example')
$(framed '       : norvek.example.org')
║$single║
$(framed '  Greetings to all our Friends!')
╚$double╝"

for machine in "${machines[@]}"; do
section "quillamoro.exe ($machine) with the short song, on a pseudo-terminal"
rm -f "$capture" "$work/typescript"
status=0
ALSA_CONFIG_PATH="$PWD/$work/alsa.conf" LANG=C.UTF-8 \
    script -qfec "timeout 120 $(wine_command "$machine") build-windows-$machine/bin/quillamoro_short_song.exe" \
    "$work/typescript" </dev/null >/dev/null 2>&1 || status=$?
if [ "$status" -eq 0 ]; then pass "quillamoro.exe ends by itself with status 0"; else fail "quillamoro.exe exit status $status"; fi

shown=$(tr -d '\r' <"$work/typescript")
if [[ $shown == *$'\e]0;'"$title"$'\a'* || $shown == *$'\e]2;'"$title"$'\a'* ]]; then
    pass "the console title is shown"
else
    fail "the console title is missing"
fi
if [[ $shown == *"$banner"* ]]; then
    pass "the banner's code page 437 frame is shown as box drawing"
else
    fail "the banner is not shown as expected"
fi

if [ -s "$capture" ]; then
    # At least the song (order position 107 starts 6.42 s in) and the 4 s
    # after it, rendered from the start of playback by the Linux xmrender.
    # Wine pads the end with up to a period of silence after the reset.
    device_start=$(first_sound "$capture" 0)
    trailing_silence=$(perl -0777 -ne '/(\0*)\z/; print length($1)' "$capture")
    captured=$((($(stat -c %s "$capture") - trailing_silence + 3) / 4 * 4 - device_start))
    # The program carries the song as its own, so it plays the compact replay.
    "$linux_build/bin/xmrender" --song "$work/short_song.xm" --replay compact --frames $((captured / 4 + 44100)) \
        "$work/short_song.wav"
    render_start=$((44 + $(first_sound "$work/short_song.wav" 44)))
    if [ "$captured" -ge $((10 * 176400)) ] &&
        cmp -s -n "$captured" -i "$device_start:$render_start" "$capture" "$work/short_song.wav"; then
        pass "what reached ALSA ($((captured / 176400)) s) equals xmrender's render"
    else
        fail "what reached ALSA ($captured bytes from byte $device_start) differs from xmrender's render"
    fi
else
    fail "nothing reached the ALSA file"
fi
done
section "quillamoro.exe (x64) with a folder of two songs, gapless"
# The folder walked with the system's calls, the songs played one after the
# other through one open device: what reaches ALSA is the two renders back
# to back. ALSA's file plugin takes the sound faster than real time, which no
# ring of 80 ms keeps up with: the check plays with a ring of two seconds.
rm -rf "$work/list" "$capture"
mkdir -p "$work/list"
cp "$work/short_song.xm" "$work/list/a.xm"
cp "$work/short_song.xm" "$work/list/B.XM"
status=0
ALSA_CONFIG_PATH="$PWD/$work/alsa.conf" LANG=C.UTF-8 \
    script -qfec "timeout 120 $(wine_command x64) $x64/bin/quillamoro.exe --buffer 2000 $work/list" \
    "$work/typescript" </dev/null >/dev/null 2>&1 || status=$?
# Wine's console draws each line with cursor escapes before it.
credits=$(tr -d '\r' <"$work/typescript" | grep -o 'Song: ' | wc -l)
if [ "$status" -eq 0 ] && [ "$credits" -eq 2 ]; then
    pass "quillamoro.exe plays the folder's two songs and ends by itself"
else
    fail "quillamoro.exe with a folder: status $status, $credits credit lines"
fi
# The first song to its natural end, then the second as the ring has it:
# on past its end until the device stops.
"$linux_build/bin/xmrender" --song "$work/short_song.xm" "$work/list.wav"
song_bytes=$(($(stat -c %s "$work/list.wav") - 44))
tail -c "$song_bytes" "$work/list.wav" >"$work/list.raw"
"$linux_build/bin/xmrender" --song "$work/short_song.xm" --frames $((song_bytes / 4 + 88200)) "$work/list.wav"
tail -c +45 "$work/list.wav" >>"$work/list.raw"
if [ -s "$capture" ]; then
    # ALSA's null sink takes the sound faster than real time, and the
    # program stops the device once the end is heard: the file may lack the
    # last period. What it holds must be the renders back to back, well into
    # the second song.
    device_start=$(first_sound "$capture" 0)
    render_start=$(first_sound "$work/list.raw" 0)
    trailing_silence=$(perl -0777 -ne '/(\0*)\z/; print length($1)' "$capture")
    captured=$((($(stat -c %s "$capture") - trailing_silence) / 4 * 4 - device_start))
    if [ "$captured" -ge $((song_bytes + 5 * 176400)) ] &&
        cmp -s -n "$captured" -i "$device_start:$render_start" "$capture" "$work/list.raw"; then
        pass "what reached ALSA is the two songs' renders back to back ($((captured / 176400)) s)"
    else
        fail "what reached ALSA ($captured bytes from byte $device_start) is not the two renders back to back"
    fi
else
    fail "nothing reached the ALSA file"
fi
rm -rf "$work/list" "$work/list.wav" "$work/list.raw"

section "names in Latin, CJK and emoji characters"
# Given in UTF-16 on the command line, opened, created and renamed with the
# wide-character calls, and shown in UTF-8 when redirected and through
# WriteConsoleW on a console.
song_name="$work/sông ü 日本 🎵.xm"
wav_name="$work/出力 ñ 🎶.wav"
missing_name="$work/nö 日本 🎵.xm"
cp tests/corpus/vor--mph.xm "$song_name"
linux_status=0
"$linux_build/bin/xmrender" --check "$song_name" >/dev/null || linux_status=$?
status=0
wine_x64 "$x64/bin/xmrender.exe" --check "$song_name" >/dev/null || status=$?
if [ "$status" -eq "$linux_status" ] && [ "$status" -ne 2 ]; then
    pass "xmrender.exe --check opens a song with such a name (status $status)"
else
    fail "xmrender.exe --check on such a name: status $status (Linux $linux_status)"
fi
"$linux_build/bin/xmrender" --song "$song_name" --seconds 2 "$work/names.linux.wav"
rm -f "$wav_name"
if wine_x64 "$x64/bin/xmrender.exe" --song "$song_name" --seconds 2 "$wav_name" &&
    cmp -s "$work/names.linux.wav" "$wav_name"; then
    pass "xmrender.exe renders from and to such names"
else
    fail "xmrender.exe did not render from and to such names"
fi
rm -f "$wav_name" "$work/names.linux.wav"
"$linux_build/bin/xmrender" --check "$missing_name" 2>"$work/names.linux.err" || true
wine_x64 "$x64/bin/xmrender.exe" --check "$missing_name" 2>"$work/names.err" || true
if [ "$(tr -d '\r' <"$work/names.err")" = "$(cat "$work/names.linux.err")" ]; then
    pass "redirected, the message names the file in UTF-8: $(cat "$work/names.linux.err")"
else
    fail "redirected, the message differs from Linux's: $(tr -d '\r' <"$work/names.err")"
fi
LANG=C.UTF-8 script -qfec "$(wine_command x64) $x64/bin/xmrender.exe --check '$missing_name'" "$work/typescript" \
    </dev/null >/dev/null 2>&1 || true
shown=$(tr -d '\r' <"$work/typescript")
# Wine's console on a Unix terminal shows a character outside the Basic
# Multilingual Plane (the emoji, a surrogate pair in UTF-16) as two U+FFFD.
wine_shown=${missing_name/🎵/��}
if [[ $shown == *"cannot read '$missing_name'"* || $shown == *"cannot read '$wine_shown'"* ]]; then
    pass "on the console, the message names the file (the emoji as Wine's console shows it)"
else
    fail "on the console, the name is not shown as given: $shown"
fi
rm -f "$song_name" "$work/names.err" "$work/names.linux.err"

# The program on a pseudo-terminal, ended with Ctrl+C `seconds` after its
# status line first shows; the terminal does not echo, so what shows is the
# program's. Waiting for the status line rather than a fixed time keeps a slow
# machine's Ctrl+C from reaching the terminal before Wine's console does, where
# it would end the shell instead. Sets status ("none" when the shell printed
# none) and shown; never fails itself, so that `set -e` reports the check.
program_until_ctrl_c() {
    local language=$1 seconds=$2
    status=none
    rm -f "$work/typescript"
    (
        for ((tries = 0; tries < 600; tries++)); do
            grep -qa '[0-9]:[0-9][0-9] / ' "$work/typescript" 2>/dev/null && break
            sleep 0.1
        done
        sleep "$seconds"
        printf '\003'
        # Stdin stays open until the shell has printed the status.
        for ((tries = 0; tries < 700; tries++)); do
            grep -qa 'STATUS=' "$work/typescript" 2>/dev/null && break
            sleep 0.1
        done
    ) |
        ALSA_CONFIG_PATH="$PWD/$work/alsa.conf" LANG=$language script -qfec \
            "stty -echo; timeout --foreground 60 $(wine_command x64) $x64/bin/quillamoro.exe; echo STATUS=\$?" \
            "$work/typescript" >/dev/null 2>&1 || true
    shown=$(tr -d '\r' <"$work/typescript" 2>/dev/null || true)
    if [[ $shown =~ STATUS=([0-9]+) ]]; then
        status=${BASH_REMATCH[1]}
    fi
}

section "Ctrl+C on the console"
program_until_ctrl_c C.UTF-8 3
# Wine hands a Unix parent the low byte of the Windows exit status:
# STATUS_CONTROL_C_EXIT (0xC000013A) shows as 0x3A = 58.
if [ "$status" = 58 ]; then
    pass "quillamoro.exe exits with STATUS_CONTROL_C_EXIT (Wine reports 58, its low byte)"
else
    fail "quillamoro.exe after Ctrl+C: status $status, not STATUS_CONTROL_C_EXIT (58 under Wine); the terminal showed: $(tail -c 300 <<<"$shown" | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g')"
fi
plain=$(sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' <<<"$shown")
if [[ $plain =~ [0-9]+:[0-9]+\ /\ [0-9:-]+$'\n'STATUS= ]]; then
    pass "the status line is closed before the prompt"
else
    fail "the status line is not closed: $(tail -c 120 <<<"$shown" | od -c | head -n 4)"
fi

section "Escape in the console's input"
# Wine's console takes no key from the pseudo-terminal, so type_keys, on the
# same console, writes the key-down and key-up into the console's input 3 s
# after it starts the program. The program's song lasts 4 minutes: only the
# key ends it within the timeout.
rm -f "$work/typescript"
escape_started=$SECONDS
LANG=C.UTF-8 ALSA_CONFIG_PATH="$PWD/$work/alsa.conf" script -qfec \
    "stty -echo; timeout --foreground 60 $(wine_command x64) $x64/bin/type_keys.exe '3000 escape' $x64/bin/quillamoro.exe; echo STATUS=\$?" \
    "$work/typescript" </dev/null >/dev/null 2>&1 || true
escape_seconds=$((SECONDS - escape_started))
shown=$(tr -d '\r' <"$work/typescript" 2>/dev/null || true)
plain=$(sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' <<<"$shown")
if [[ $plain =~ STATUS=0 ]] && [ "$escape_seconds" -lt 30 ]; then
    pass "Escape ends quillamoro.exe with status 0 ($escape_seconds s with the key at 3 s)"
else
    fail "Escape did not end quillamoro.exe: $(grep -o 'STATUS=[0-9][0-9]*' <<<"$plain" || echo 'no status'), $escape_seconds s"
fi
if [[ $plain =~ [0-9]+:[0-9]+\ /\ [0-9:-]+$'\n'STATUS= ]]; then
    pass "after Escape the status line is closed before the prompt"
else
    fail "after Escape the status line is not closed: $(tail -c 120 <<<"$plain" | od -c | head -n 4)"
fi

section "keys typed into quillamoro.exe (x64) playing two songs"
# The short song twice, made slow (rows of 2.42 s and 1.94 s, 4.4 and 3.5
# minutes) and named apart for the credit lines. ALSA's null sink takes the
# sound faster than real time (about 4 times here), so the order position
# each song was left at, as its status line last showed it, tells that `n`
# and `q` ended them, not their ends.
keys_song() {
    local file=$1 name=$2 bpm=$3
    cp "$work/short_song.xm" "$file"
    printf '%s' "$name" | dd of="$file" bs=1 seek=17 conv=notrunc status=none
    # Speed 31 and the tempo, little-endian at 76 and 78.
    printf "\\037\\000$(printf '\\%03o' "$bpm")" | dd of="$file" bs=1 seek=76 conv=notrunc status=none
}
rm -rf "$work/keys" "$capture" "$work/typescript"
mkdir -p "$work/keys"
keys_song "$work/keys/one.xm" "Slow keys song" 32
keys_song "$work/keys/two.xm" "Quick keys song" 40
keys_started=$SECONDS
LANG=C.UTF-8 ALSA_CONFIG_PATH="$PWD/$work/alsa.conf" script -qfec \
    "stty -echo; timeout --foreground 120 $(wine_command x64) $x64/bin/type_keys.exe '3000 ? 1000 space 1500 space 500 right 1000 n 3000 1 1000 q' $x64/bin/quillamoro.exe $work/keys/one.xm $work/keys/two.xm; echo STATUS=\$?" \
    "$work/typescript" </dev/null >/dev/null 2>&1 || true
keys_seconds=$((SECONDS - keys_started))
plain=$(tr -d '\r' <"$work/typescript" 2>/dev/null | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' || true)
before_second=${plain%%Song: Quick keys song*}
first_left=$(grep -o 'Song 1/2  Order [0-9]*' <<<"$before_second" | tail -n 1 | grep -o '[0-9]*$' || true)
second_left=$(grep -o 'Song 2/2  Order [0-9]*' <<<"$plain" | tail -n 1 | grep -o '[0-9]*$' || true)
if [[ $plain =~ STATUS=0 ]] && [ "$keys_seconds" -lt 40 ] && [ -n "$second_left" ] && ((10#$second_left < 100)); then
    pass "q ends quillamoro.exe with status 0 at the second song's order $((10#$second_left)) of 108 ($keys_seconds s, the last key at 11 s)"
else
    fail "q did not end quillamoro.exe: $(grep -o 'STATUS=[0-9][0-9]*' <<<"$plain" || echo 'no status'), $keys_seconds s, the second song left at order ${second_left:-none}"
fi
credits=$(grep -o 'Song: [A-Za-z ]*keys song' <<<"$plain" | tr '\n' '|')
if [ "$credits" = "Song: Slow keys song|Song: Quick keys song|" ] && [ -n "$first_left" ] && ((10#$first_left < 100)) &&
    [[ $before_second =~ Keys:\ .*Paused ]]; then
    pass "?, space, right and n: the keys line, \"Paused\", then the second song's credit at the first's order $((10#$first_left))"
else
    fail "?, space, right and n: credit lines ${credits:-none}, the first song left at order ${first_left:-none}, keys line $([[ $plain == *"Keys: "* ]] && echo shown || echo missing), \"Paused\" $([[ $plain == *Paused* ]] && echo shown || echo missing)"
fi
# The meters line marks a muted track with a middle dot.
if [[ $before_second != *"Tracks ·"* && ${plain#"$before_second"} == *"Tracks ·"* ]]; then
    pass "1 mutes track 1: the meters line marks it"
else
    fail "1 did not mark track 1 muted on the meters line"
fi
if [[ $plain =~ [0-9]+:[0-9]+\ /\ [0-9:-]+$'\n'STATUS= ]]; then
    pass "after q the status line is closed before the prompt"
else
    fail "after q the status line is not closed: $(tail -c 120 <<<"$plain" | od -c | head -n 4)"
fi
# After n the device plays the second song from its start: 0.1 s to 2.3 s of
# its render, across its first row change, which the first song, changing
# notes every 2.42 s, never sounds.
"$linux_build/bin/xmrender" --song "$work/keys/two.xm" --seconds 3 "$work/keys/two.wav"
two_start=$((44 + $(first_sound "$work/keys/two.wav" 44) + 17640))
if [ -s "$capture" ] &&
    perl -e 'open my $f, "<:raw", $ARGV[0] or die; my $capture = do { local $/; <$f> };
        open $f, "<:raw", $ARGV[1] or die; seek $f, $ARGV[2], 0; read $f, my $piece, $ARGV[3];
        exit(length($piece) == $ARGV[3] && index($capture, $piece) >= 0 ? 0 : 1)' \
        "$capture" "$work/keys/two.wav" "$two_start" 388080; then
    pass "after n what reached ALSA holds the second song from its start"
else
    fail "after n the second song's start did not reach ALSA ($(stat -c %s "$capture" 2>/dev/null || echo 0) bytes captured)"
fi
rm -rf "$work/keys"

section "the banner on Russian and Japanese consoles"
# Code pages 866 and 932: the banner goes to the console as UTF-16. (On 932
# code page 437's frame bytes are half-width katakana; 866 happens to share
# them.)
for language in ru_RU.UTF-8:866 ja_JP.UTF-8:932; do
    code_page=${language##*:}
    language=${language%:*}
    LANG=$language script -qfec "$(wine_command x64) cmd /c chcp" "$work/typescript" </dev/null >/dev/null 2>&1 || true
    shown_code_page=$(tr -d '\r' <"$work/typescript" | grep -v '^Script ' | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' |
        grep -o '[0-9]\+' | tail -n 1 || true)
    if [ "$shown_code_page" != "$code_page" ]; then
        fail "$language: the console's output code page is ${shown_code_page:-unknown}, not $code_page (is the locale generated? bash scripts/setup.sh test)"
        continue
    fi
    program_until_ctrl_c "$language" 1
    if [[ $shown == *"$banner"* ]]; then
        pass "$language (code page $code_page): the banner's frame is box drawing"
    else
        fail "$language (code page $code_page): the banner is not shown as expected"
    fi
done

wineserver -w 2>/dev/null || true

echo "== Windows: $((SECONDS - started)) s"
if ((${#failures[@]} == 0)); then
    if ((${#skipped[@]} > 0)); then
        echo "windows: all $checks checks passed; ${#skipped[@]} not possible on this machine:"
        printf '  %s\n' "${skipped[@]}"
    else
        echo "windows: all $checks checks passed"
    fi
else
    echo "windows: ${#failures[@]} of $checks checks FAILED:"
    printf '  %s\n' "${failures[@]}"
    exit 1
fi
