#!/bin/bash
# A library holds no writable state of its own: players, songs and stream
# tables are records their users own. This lists every writable object in the
# static library (.data and .bss; constant tables sit in read-only sections)
# and fails on any that the allowlist below does not name with its reason.
#   tests/library/writable_globals.sh LIBRARY.a
set -euo pipefail
library=$1

# name (as c++filt prints it, anonymous namespaces included) and why it stays.
allowlist=(
  # The CPU's choice of mixing path: set once, before any player mixes
  # (tests switch it to compare the paths).
  "(anonymous namespace)::path_in_use"
  "mix_constant_run"
  "mix_ramp_run"
  # The song records' all-zero stand-ins for a missing instrument or sample:
  # never written; they are not const because the records point at them
  # through the same pointers as at owned samples.
  "dummy_sample"
  "dummy_instrument"
  # Caches of pure functions (sine and power with the bits the replay relies
  # on, and the pan law): each entry is written at most once, atomically,
  # with the one value it can ever hold, so players never disagree.
  "(anonymous namespace)::power_memo"
  "(anonymous namespace)::semitones_down_memo"
  "(anonymous namespace)::vibrato_sine_memo"
  "(anonymous namespace)::auto_vibrato_sine_memo"
  "(anonymous namespace)::pan_gains"
  # The SDL library behind our wave-out device: loaded once for the process
  # and shared by every open device, under its own mutex.
  "(anonymous namespace)::sdl"
  "(anonymous namespace)::sdl_loaded"
  "(anonymous namespace)::sdl_mutex"
  "(anonymous namespace)::sdl_users"
  # Our platform layer's test controls (platform/host.h): which device
  # waveOutOpen gives, the device clock a test drives, injected heap and
  # open failures. Only tests set them.
  "(anonymous namespace)::selected_backend"
  "(anonymous namespace)::test_log"
  "(anonymous namespace)::test_position"
  "(anonymous namespace)::open_error"
  "(anonymous namespace)::after_measure"
  "(anonymous namespace)::allocations_before_failure"
  # The compiler's reference to the C++ exception handler, for the catch that
  # keeps exceptions inside the C interface.
  "DW.ref.__gxx_personality_v0"
)

# objdump -t: address, flags, section, size, [visibility,] name.
found=$(objdump -t "$library" |
        awk '/ O / { for (i = 2; i < NF; ++i) if ($i ~ /^\./) { section = $i; break }
                     if (section ~ /^\.(data|bss|tbss|tdata)/ && section !~ /^\.data\.rel\.ro/) print $NF }' |
        c++filt | sort -u)
[ -n "$found" ] || { echo "no objects found: is $library a static library?"; exit 1; }
status=0
while IFS= read -r name; do
  allowed=false
  for entry in "${allowlist[@]}"; do [ "$name" = "$entry" ] && allowed=true; done
  if ! $allowed; then echo "writable global not in the allowlist: $name"; status=1; fi
done <<< "$found"
[ $status -eq 0 ] && echo "$(wc -l <<< "$found") writable objects, each allowed"
exit $status
