// The `tracker` replay, tick by tick, on small songs from the XM writer. Each
// case names where its expected values come from: ft2-clone (8bitbubsy), a
// FastTracker 2 clone whose replayer is the tracker's own code ported and
// checked against it ("ft2-clone <function>"), or the XM format documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "module/module.h"
#include "device/device.h"
#include "mixer/mixer.h"
#include "player/config.h"
#include "player/player.h"
#include "sequencer/channel.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker.h"
#include "tests/support/memory_stream.h"
#include "tests/support/play_bytes.h"
#include "tests/support/test_player.h"
#include "xm_writer/xm_commands.h"
#include "xm_writer/xm_writer.h"

namespace {

constexpr std::uint8_t C4 = 49;  // period 4608 in the linear table

XmEffect effect(int number, int param) {
    return {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(param)};
}

// One instrument with a 1000-value looping sample at volume 64, pan 128.
XmSong tracker_song_basic(std::uint16_t channels = 2) {
    XmSong song = xm_song_basic(channels);
    std::vector<std::int16_t> values(1000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int16_t>((i % 50) - 25);
    song.instruments[0].samples[0] = xm_sample_8bit(values, XM_LOOP_FORWARD, 0, 1000);
    return song;
}

// The song loaded for the tracker replay and a player set up to play it.
struct TrackerPlaying : ReplayPlaying {
    explicit TrackerPlaying(const XmSong& song) : ReplayPlaying(xm_write(song), Replay::tracker) {}
};

struct TraceCase {
    std::string name;
    std::string source;
    std::function<void(XmSong&)> write;
    TraceField field;
    std::vector<std::int32_t> expected;
};

// The traced track is track 0.
const TrackerTrack& track_0(const Sequencer& s) { return s.tracker_tracks[0]; }

std::int32_t out_volume(const Sequencer& s) { return track_0(s).out_volume; }
std::int32_t real_period(const Sequencer& s) { return track_0(s).real_period; }
std::int32_t final_pan(const Sequencer& s) { return track_0(s).final_pan; }
std::int32_t heard_pan(const Sequencer& s) { return track_0(s).heard_pan; }
std::int32_t global_volume(const Sequencer& s) { return s.tracker_song.global_volume; }
std::int32_t voice_index(const Sequencer& s) {
    const Voice* voice = track_0(s).voice;
    return voice->sample != nullptr ? voice->index : -1;
}
std::int32_t voice_position(const Sequencer& s) {
    const Voice* voice = track_0(s).voice;
    return voice->sample != nullptr ? voice->position : -1;
}

// A panning envelope from centre (32) up to 48 over 4 ticks.
void give_panning_envelope(XmInstrument& instrument, std::uint8_t type, std::uint16_t second_x) {
    XmEnvelope& envelope = instrument.panning_envelope;
    envelope.points[0] = {0, 32};
    envelope.points[1] = {second_x, 48};
    envelope.point_count = 2;
    envelope.type = type;
    envelope.sustain = 0;
    envelope.loop_start = 0;
    envelope.loop_end = 1;
}

std::int32_t fadeout_amplitude(const Sequencer& s) { return track_0(s).fadeout_amplitude; }
std::int32_t final_volume(const Sequencer& s) { return track_0(s).final_volume; }
std::int32_t out_period(const Sequencer& s) { return track_0(s).out_period; }

// The note at volume 32 with a tremolo waveform on row 0, tremolo 748 on rows 1 and 2.
void tremolo_after_waveform(XmSong& song, std::uint8_t e7x) {
    xm_cell(song, 0, 0, 0) = xm_note_cell(C4, 1, vol_set_volume(32), effect(0xE, e7x));
    xm_cell(song, 0, 1, 0) = xm_effect_cell(effect(0x7, 0x48));
    xm_cell(song, 0, 2, 0) = xm_effect_cell(effect(0x7, 0x48));
}

// The note with a vibrato waveform on row 0, vibrato 448 on rows 1 and 2.
void vibrato_after_waveform(XmSong& song, std::uint8_t e4x) {
    xm_cell(song, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0xE, e4x));
    xm_cell(song, 0, 1, 0) = xm_effect_cell(effect(0x4, 0x48));
    xm_cell(song, 0, 2, 0) = xm_effect_cell(effect(0x4, 0x48));
}

// C-4, then a tone portamento 302 towards C-5, then 502.
void porta_then_slide(XmSong& song) {
    xm_cell(song, 0, 0, 0) = xm_note_cell(C4, 1);
    xm_cell(song, 0, 1, 0) = xm_note_cell(C4 + 12, 1, 0, effect(0x3, 0x02));
    xm_cell(song, 0, 2, 0) = xm_effect_cell(effect(0x5, 0x02));
}

// A flat volume envelope, the note on row 0 and a key-off on row 1.
void fade_after_key_off(XmSong& song, std::uint16_t fadeout) {
    XmEnvelope& envelope = song.instruments[0].volume_envelope;
    envelope.points[0] = {0, 64};
    envelope.points[1] = {10, 64};
    envelope.point_count = 2;
    envelope.type = 1;
    song.instruments[0].fadeout = fadeout;
    xm_cell(song, 0, 0, 0) = xm_note_cell(C4, 1);
    xm_cell(song, 0, 1, 0) = xm_note_cell(XM_NOTE_KEY_OFF, 0);
}

const std::vector<TraceCase>& trace_cases() {
    static const std::vector<TraceCase> cases = {
        {"sample offset starts at 256 x xx", "ft2-clone startTone: smpStartPos = smpOffset * 256",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0x9, 2)); }, voice_position,
         {512, 512}},
        {"sample offset memory: 900 reuses the last offset", "ft2-clone startTone: the offset is kept when xx is 0",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0x9, 3));
             xm_cell(s, 0, 1, 0) = xm_note_cell(C4, 1, 0, effect(0x9, 0));
         },
         voice_position, {768, 768, 768, 768, 768, 768, 768}},
        {"sample offset past the loop end silences the note", "ft2-clone voiceTrigger: pos >= end shuts the voice",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0x9, 4)); }, voice_position,
         {-1, -1}},
        {"note delay ED3 starts the note on tick 3", "ft2-clone getNewNote returns for ED1..EDF; doEffects EDx",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0xE, 0xD3)); }, voice_index,
         {-1, -1, -1, 0, 0, 0}},
        {"note delay on a row with only an instrument replays the last note",
         "ft2-clone doEffects EDx: startTone with no note takes the track's last one",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_note_cell(0, 1, 0, effect(0xE, 0xD2));
         },
         voice_index, {0, 0, 0, 0, 0, 0, 0, 0, 32, 32}},
        {"retrigger E93 restarts on ticks 3, 6 ...", "ft2-clone doEffects E9x: tick % x == 0",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0xE, 0x93)); }, voice_index,
         {0, 0, 0, 32, 32, 32}},
        {"fine volume slides act once, on the row, with memories", "ft2-clone checkMoreEffects EAx / EBx",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, vol_set_volume(32), effect(0xE, 0xA4));
             xm_cell(s, 0, 1, 0) = xm_effect_cell(effect(0xE, 0xA0));
             xm_cell(s, 0, 2, 0) = xm_effect_cell(effect(0xE, 0xB9));
         },
         out_volume, {36, 36, 36, 36, 36, 36, 40, 40, 40, 40, 40, 40, 31}},
        {"multi-retrigger R13: the row counts, volume -1 each retrigger",
         "ft2-clone checkEffects Rxy (counts on the row when the volume column is empty), multiRetrig",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(27, 0x13)); }, out_volume,
         {64, 64, 63, 63, 63, 62}},
        {"global volume G20, then slide H01", "ft2-clone checkMoreEffects Gxx, doEffects Hxy",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(16, 0x20));
             xm_cell(s, 0, 1, 0) = xm_effect_cell(effect(17, 0x01));
         },
         global_volume, {32, 32, 32, 32, 32, 32, 32, 31, 30, 29, 28, 27}},
        {"global volume above 64 is 64", "ft2-clone checkMoreEffects Gxx",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(16, 0x70)); }, global_volume, {64}},
        {"fine portamento E12 then E2x with memory", "ft2-clone checkMoreEffects E1x / E2x: 4 units a step",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0xE, 0x12));
             xm_cell(s, 0, 1, 0) = xm_effect_cell(effect(0xE, 0x23));
             xm_cell(s, 0, 2, 0) = xm_effect_cell(effect(0xE, 0x20));
         },
         [](const Sequencer& s) { return track_0(s).real_period; },
         {4600, 4600, 4600, 4600, 4600, 4600, 4612, 4612, 4612, 4612, 4612, 4612, 4624}},
        {"E5F: finetune 112 for the note", "ft2-clone startTone: (x << 4) - 128; linear table 7744 - 4 x index",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0xE, 0x5F)); }, real_period,
         {4552}},
        {"E50: finetune -128", "ft2-clone startTone; linear table 7744 - 4 x index",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0xE, 0x50)); }, real_period,
         {4672}},
        {"K03 keys off at tick 3 (no envelope: silence)", "ft2-clone doEffects Kxx, keyOff",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(20, 3)); }, out_volume,
         {64, 64, 64, 0, 0, 0}},
        {"C50 (80) is limited to 64", "ft2-clone checkEffects Cxx",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, vol_set_volume(10), effect(0xC, 0x50)); },
         out_volume, {64}},
        {"volume-column slide 65 acts on the ticks after the first only", "ft2-clone doEffects volume column 6x",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, vol_slide_down(5)); }, out_volume,
         {64, 59, 54, 49, 44, 39}},
        {"volume-column fine slide 85 acts on the row only", "ft2-clone checkEffects volume column 8x",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, vol_fine_down(5)); }, out_volume,
         {59, 59, 59, 59, 59, 59}},
        {"panning envelope slides from centre", "ft2-clone fixaEnvelopeVibrato: outPan + (env - 32*256) * room >> 13",
         [](XmSong& s) {
             give_panning_envelope(s.instruments[0], 1, 4);
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
         },
         final_pan, {128, 144, 160, 176, 192, 192}},
        {"panning envelope holds at its sustain point", "ft2-clone fixaEnvelopeVibrato: sustain while the key is held",
         [](XmSong& s) {
             give_panning_envelope(s.instruments[0], 1 | 2, 4);
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
         },
         final_pan, {128, 128, 128, 128, 128, 128}},
        {"panning envelope loops", "ft2-clone fixaEnvelopeVibrato: loop end jumps to the loop start's tick",
         [](XmSong& s) {
             give_panning_envelope(s.instruments[0], 1 | 4, 2);
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
         },
         final_pan, {128, 160, 128, 160, 128, 160}},
        {"panning envelope at 64 from pan 128 wraps to 0, the tracker's byte arithmetic",
         "ft2-clone fixaEnvelopeVibrato: finalPan, a uint8_t, = 128 + (uint8_t)(8192 * 128 >> 13)",
         [](XmSong& s) {
             give_panning_envelope(s.instruments[0], 1, 4);
             s.instruments[0].panning_envelope.points[0] = {0, 64};
             s.instruments[0].panning_envelope.points[1] = {4, 64};
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
         },
         final_pan, {0, 0}},
        {"panning envelope at 64 from pan 127 reaches 254",
         "ft2-clone fixaEnvelopeVibrato: room 127, 127 + (8192 * 127 >> 13)",
         [](XmSong& s) {
             give_panning_envelope(s.instruments[0], 1, 4);
             s.instruments[0].panning_envelope.points[0] = {0, 64};
             s.instruments[0].panning_envelope.points[1] = {4, 64};
             s.instruments[0].samples[0].panning = 127;
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
         },
         final_pan, {254, 254}},
        {"tremor T21, then T00 from memory: on 3 ticks, off 2, from the first tick after the row; the row keeps the volume",
         "ft2-clone doEffects Txy (tremorPos: bit 7 sounding, low bits ticks left; tremorSave)",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(29, 0x21));
             xm_cell(s, 0, 1, 0) = xm_effect_cell(effect(29, 0x00));
         },
         out_volume, {64, 64, 64, 64, 0, 0, 0, 64, 64, 64, 0, 0}},
        {"tremolo 748 (sine): volume 32 swings by vibTab x 8 / 64; a new row keeps the last volume",
         "ft2-clone doEffects 7xy: tremPos += 16 a tick, (vibTab[tremPos / 4 & 31] x depth) / 64",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, vol_set_volume(32), effect(0x7, 0x48));
             xm_cell(s, 0, 1, 0) = xm_effect_cell(effect(0x7, 0x48));
         },
         out_volume, {32, 32, 44, 54, 61, 63, 63, 61, 54, 44, 32, 20}},
        {"tremolo square (E72): +31, then -31 from phase 128",
         "ft2-clone checkMoreEffects E7x, doEffects 7xy: waves 2 and 3 are 255",
         [](XmSong& s) { tremolo_after_waveform(s, 0x72); }, out_volume,
         {32, 32, 32, 32, 32, 32, 32, 63, 63, 63, 63, 63, 63, 63, 63, 63, 1, 1}},
        {"tremolo ramp (E71) turns by the vibrato's phase, which stays 0: it never falls",
         "ft2-clone doEffects 7xy: \"if (ch->vibPos >= 128) ... FT2 bug, should've been TremPos\"",
         [](XmSong& s) { tremolo_after_waveform(s, 0x71); }, out_volume,
         {32, 32, 32, 32, 32, 32, 32, 32, 36, 40, 44, 48, 48, 52, 56, 60, 32, 28}},
        {"vibrato square (E42) 448: +63 then -63 from phase 128; the row between keeps the pitch",
         "ft2-clone vibrato2: (255 x depth) / 32; getNewNote resets the pitch only when 4xy/6xy ends",
         [](XmSong& s) { vibrato_after_waveform(s, 0x42); }, out_period,
         {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4671, 4671, 4671, 4671, 4671, 4671, 4671, 4671, 4671, 4545, 4545}},
        {"vibrato ramp (E41) 448: 8 x step / 32 up, inverted from phase 128",
         "ft2-clone vibrato2: ramp (vibPos / 4 & 31) x 8, xor 255 from 128",
         [](XmSong& s) { vibrato_after_waveform(s, 0x41); }, out_period,
         {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4616, 4624, 4632, 4640, 4640, 4648, 4656, 4664, 4545, 4553}},
        {"L05 puts the volume envelope at tick 5 on the note's row; it reaches point 1 (x 10) five ticks on",
         "ft2-clone checkMoreEffects Lxx (envVCnt = 4, envVAmp = step x 4 + 64 x 256), fixaEnvelopeVibrato",
         [](XmSong& s) {
             XmEnvelope& envelope = s.instruments[0].volume_envelope;
             envelope.points[0] = {0, 64};
             envelope.points[1] = {10, 0};
             envelope.point_count = 2;
             envelope.type = 1;
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(21, 5));
         },
         final_volume, {32776, 26224, 19672, 13120, 6568, 0, 0}},
        {"arpeggio 037 by the row timer: 0, +7, +3 semitones from the tick after the row",
         "ft2-clone doEffects 0xy: timer 5 -> y, 4 -> x, 3 -> 0 (arpTab), relocateTon",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0x0, 0x37)); }, out_period,
         {4608, 4160, 4416, 4608, 4160, 4416}},
        {"5xy: the tone portamento of 302 goes on with its memory while 502 slides the volume",
         "ft2-clone doEffects 5xy: tonePorta then volume slide",
         [](XmSong& s) { porta_then_slide(s); }, real_period,
         {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4600, 4592, 4584, 4576, 4568, 4568, 4560, 4552, 4544, 4536, 4528}},
        {"5xy: its volume slide, down 2 a tick after the row",
         "ft2-clone doEffects 5xy: tonePorta then volume slide",
         [](XmSong& s) { porta_then_slide(s); }, out_volume,
         {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 62, 60, 58, 56, 54}},
        {"panning slide P20 right 2 a tick, P00 from memory", "ft2-clone doEffects Pxy (panningSlideSpeed)",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(25, 0x20));
             xm_cell(s, 0, 1, 0) = xm_effect_cell(effect(25, 0x00));
         },
         final_pan, {128, 130, 132, 134, 136, 138, 138, 140}},
        {"volume-column panning slide D0 goes hard left", "ft2-clone doEffects volume column Dx: \"a bug when the parameter is 0\"",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0xD0); }, final_pan, {128, 0, 0}},
        {"extra fine portamento X12 then X21: 2 and 1 units, on the row only",
         "ft2-clone checkEffects X1x / X2x",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(33, 0x12));
             xm_cell(s, 0, 1, 0) = xm_effect_cell(effect(33, 0x21));
         },
         real_period, {4606, 4606, 4606, 4606, 4606, 4606, 4607}},
        {"note cut EC2 at tick 2", "ft2-clone doEffects ECx: (tempo - timer) == x",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0xE, 0xC2)); }, out_volume,
         {64, 64, 0, 0}},
        {"note 97 without a volume envelope silences at once", "ft2-clone keyOff",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_note_cell(XM_NOTE_KEY_OFF, 0);
         },
         out_volume, {64, 64, 64, 64, 64, 64, 0}},
        {"fade-out 4095 after a key-off, per tick", "ft2-clone fixaEnvelopeVibrato: fadeOutAmp -= fadeOutSpeed",
         [](XmSong& s) { fade_after_key_off(s, 4095); }, fadeout_amplitude,
         {32768, 32768, 32768, 32768, 32768, 32768, 28673, 24578}},
        {"fade-out 40000 (above 32767) silences in one tick",
         "ft2-clone retrigEnvelopeVibrato: the file's fade-out, unchecked; fixaEnvelopeVibrato clamps at 0",
         [](XmSong& s) { fade_after_key_off(s, 40000); }, fadeout_amplitude,
         {32768, 32768, 32768, 32768, 32768, 32768, 0, 0}},
        {"sine auto-vibrato lowers the period first", "ft2-clone fixaEnvelopeVibrato and its vibSineTab (0, -2, -3 ...)",
         [](XmSong& s) {
             s.instruments[0].vibrato_depth = 15;
             s.instruments[0].vibrato_rate = 64;
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
         },
         [](const Sequencer& s) { return track_0(s).final_period; }, {4593, 4608, 4623, 4608, 4593}},
        {"a delayed key-off's volume-column pan (CE) is not heard until the next note raises the pan flag",
         "OpenMPT test PanOff.xm; ft2-clone: the note delay writes outPan without the pan flag",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0xC2);
             xm_cell(s, 0, 1, 0) = xm_note_cell(XM_NOTE_KEY_OFF, 0, 0xCE, effect(0xE, 0xD1));
             xm_cell(s, 0, 2, 0) = xm_note_cell(C4, 0);
         },
         heard_pan, {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 224}},
        {"with an instrument number the delayed key-off's pan is heard: the instrument raises the flag",
         "ft2-clone noteDelay: resetVolumes raises the pan flag",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0xC2);
             xm_cell(s, 0, 1, 0) = xm_note_cell(XM_NOTE_KEY_OFF, 1, 0xCE, effect(0xE, 0xD1));
         },
         heard_pan, {32, 32, 32, 32, 32, 32, 32, 224, 224}},
        {"a note before any instrument plays nothing", "ft2-clone resetChannels: empty instrument 0",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 0); }, voice_position, {-1, -1}},
        {"an instrument without samples plays nothing", "ft2-clone voiceTrigger: no sample data",
         [](XmSong& s) {
             s.instruments.push_back(xm_instrument({}));
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 2);
         },
         voice_position, {-1, -1}},
    };
    return cases;
}

// The Amiga table at chosen entries, against ft2-clone's bit-exact copy of
// FastTracker 2's table (ft2_tables.c amigaPeriods): the ends of each octave's
// rounding, interpolated odd entries and the 17 entries read past the end.
TEST(TrackerReplay, AmigaPeriodTable) {
    struct Entry {
        std::int32_t index, period;
    };
    const Entry entries[] = {{0, 29024},  {1, 28912},   {16, 27392},  {17, 27296},  {101, 20160}, {191, 14568},
                             {192, 14512}, {768, 1814}, {784, 1712},  {785, 1706},  {1168, 428},  {1169, 426},
                             {1170, 425}, {1918, 29},   {1919, 22},   {1924, 32},   {1935, 0}};
    for (const Entry& entry : entries) EXPECT_EQ(tracker_amiga_period(entry.index), entry.period) << entry.index;
}

// The auto-vibrato's sine: ft2-clone's table, starting downward (confirmed by
// rendering a rate-1 auto-vibrato with openmpt123: the pitch rises first).
TEST(TrackerReplay, AutoVibratoSine) {
    const std::int32_t expected[][2] = {{0, 0}, {1, -2}, {8, -12}, {43, -56}, {64, -64}, {96, -45},
                                        {127, -2}, {128, 0}, {129, 2}, {192, 64}, {255, 2}};
    for (const auto& entry : expected)
        EXPECT_EQ(tracker_auto_vibrato_sine(static_cast<std::uint8_t>(entry[0])), entry[1]) << entry[0];
}

// Notes in an Amiga-table song: the period of the note, its finetune and the
// sample's relative note, each looked up in the table (ft2-clone startTone:
// index = (note + relative note - 1) x 16 + finetune / 8 + 16).
TEST(TrackerReplay, AmigaNotePeriods) {
    struct Case {
        const char* name;
        std::uint8_t note;
        std::int8_t finetune, relative_note;
        XmEffect effect;
        std::int32_t period;
    };
    const Case cases[] = {
        {"C-4", C4, 0, 0, {}, 1712},
        {"C-4 finetune -128 (E50)", C4, 0, 0, effect(0xE, 0x50), 1814},
        {"C-4 finetune 8 (one step of 16)", C4, 8, 0, {}, 1706},
        {"C-4 relative note +12", C4, 0, 12, {}, 856},
        {"C-0", 1, 0, 0, {}, 27392},
        {"B-7 relative +23: B-9", 96, 0, 23, {}, 30},
        {"B-9 at finetune 127: an entry read past the built table", 96, 127, 23, {}, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = tracker_song_basic();
        song.flags = 0;
        song.instruments[0].samples[0].finetune = c.finetune;
        song.instruments[0].samples[0].relative_note = c.relative_note;
        xm_cell(song, 0, 0, 0) = xm_note_cell(c.note, 1, 0, c.effect);
        TrackerPlaying playing(song);
        ASSERT_NE(playing.sequencer, nullptr);
        EXPECT_EQ(playing.trace(1, real_period), std::vector<std::int32_t>{c.period});
    }
}

// A linear period slid past 9216 with 2xx: the tracker's 16-bit index into
// its octave table wraps, so the pitch falls to nothing, comes back from far
// above and falls again (OpenMPT's test FreqWraparound.xm; ft2-clone
// getFrequenceValue: index = 9216 - period, shift = (14 - index / 768) & 31).
TEST(TrackerReplay, LinearFrequencyWrapsPastPeriod9216) {
    struct Case {
        int slides;  // ticks of 2FF (1020 a tick) after C-4 (period 4608)
        double hertz;
    };
    const Case cases[] = {{4, 210.4458}, {5, 0.0516}, {11, 884046.78}, {12, 352103.05}, {20, 222.9595}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slides);
        XmSong song = tracker_song_basic();
        song.speed = 2;
        xm_cell(song, 0, 0, 0) = xm_note_cell(C4, 1);
        for (int row = 1; row <= c.slides; ++row) xm_cell(song, 0, row, 0) = xm_effect_cell(effect(0x2, 0xFF));
        TrackerPlaying playing(song);
        ASSERT_NE(playing.sequencer, nullptr);
        playing.trace(2 * c.slides + 2, real_period);
        EXPECT_EQ(playing.sequencer->tracker_tracks[0].real_period, 4608 + 1020 * c.slides);
        const Voice* voice = playing.sequencer->tracker_tracks[0].voice;
        const double hertz = (voice->step_int + voice->step_frac / 4294967296.0) * playing.sequencer->mix_rate;
        EXPECT_NEAR(hertz, c.hertz, c.hertz * 1e-6 + 1e-4);
    }
}

// Plays each case's song and compares its field, tick by tick, with the
// expected values.
void expect_traces(const std::vector<TraceCase>& cases) {
    for (const TraceCase& trace_case : cases) {
        SCOPED_TRACE(trace_case.name + " [" + trace_case.source + "]");
        XmSong song = tracker_song_basic();
        trace_case.write(song);
        TrackerPlaying playing(song);
        ASSERT_NE(playing.sequencer, nullptr);
        EXPECT_EQ(playing.trace(static_cast<int>(trace_case.expected.size()), trace_case.field), trace_case.expected);
    }
}

TEST(TrackerReplay, TracesPerTick) {
    expect_traces(trace_cases());
}

// A pattern loop and a pattern break on one row: the loop's row becomes the
// break row if the loop comes later in the row, so the next pattern starts
// there; if the break comes later, its row wins (ft2-clone checkMoreEffects
// E6x and Dxx set the one pBreakPos; getNextPos takes it for the next pattern).
TEST(TrackerReplay, PatternLoopAndBreakOnOneRow) {
    struct Case {
        const char* name;
        XmEffect track0, track1;
        std::int32_t order, row;
    };
    const Case cases[] = {
        {"E62 alone loops back to row 1", effect(0xE, 0x62), {}, 0, 1},
        {"E62 then D05: the break's row 5 in the next pattern", effect(0xE, 0x62), effect(0xD, 0x05), 1, 5},
        {"D05 then E62: the loop's row 1 in the next pattern", effect(0xD, 0x05), effect(0xE, 0x62), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = tracker_song_basic();
        song.orders = {0, 0, 0};
        song.speed = 2;
        for (std::uint16_t track = 0; track < 2; ++track) xm_cell(song, 0, 1, track) = xm_effect_cell(effect(0xE, 0x60));
        xm_cell(song, 0, 2, 0) = xm_effect_cell(c.track0);
        xm_cell(song, 0, 2, 1) = xm_effect_cell(c.track1);
        TrackerPlaying playing(song);
        ASSERT_NE(playing.sequencer, nullptr);
        for (int i = 0; i < 7; ++i) playing.tick();
        EXPECT_EQ(playing.sequencer->order_position, c.order);
        EXPECT_EQ(playing.sequencer->row, c.row);
    }
}

// Where play goes after a row with a jump, a break or both.
TEST(TrackerReplay, PositionJumpAndBreak) {
    struct Case {
        const char* name;
        XmEffect track0, track1;
        std::int32_t order, row;
    };
    // ft2-clone checkMoreEffects Bxx / Dxx and getNextPos: Bxx sets the order,
    // Dxx the row, in either order of the tracks. The tracker sets the
    // position to xx - 1 and counts on, so B00 goes to the first position and
    // a jump past the list to the restart position, as OpenMPT plays it
    // (ft2-clone's own guard sends it to 0).
    const Case cases[] = {
        {"B02", effect(0xB, 2), {}, 2, 0},
        {"D05", effect(0xD, 0x05), {}, 1, 5},
        {"B02 then D05", effect(0xB, 2), effect(0xD, 0x05), 2, 5},
        {"D05 then B02: the jump resets the break row", effect(0xD, 0x05), effect(0xB, 2), 2, 0},
        {"B00: the first position", effect(0xB, 0), {}, 0, 0},
        {"B09 past the order list: the restart position", effect(0xB, 9), {}, 1, 0},
        {"B00 then B03: the last jump of the row wins, past the list", effect(0xB, 0), effect(0xB, 3), 1, 0},
        {"B03 then B00: the last jump of the row wins", effect(0xB, 3), effect(0xB, 0), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = tracker_song_basic();
        song.orders = {0, 0, 0};
        song.restart_position = 1;
        song.speed = 2;
        xm_cell(song, 0, 0, 0) = xm_effect_cell(c.track0);
        xm_cell(song, 0, 0, 1) = xm_effect_cell(c.track1);
        TrackerPlaying playing(song);
        ASSERT_NE(playing.sequencer, nullptr);
        for (int i = 0; i < 3; ++i) playing.tick();
        EXPECT_EQ(playing.sequencer->order_position, c.order);
        EXPECT_EQ(playing.sequencer->row, c.row);
    }
}

// Two pattern delays on one row: the rightmost track's counts, even EE0
// (OpenMPT test PatternDelays.xm; ft2-clone: each EEx overwrites pattDelTime).
TEST(TrackerReplay, RightmostPatternDelayWins) {
    struct Case {
        const char* name;
        int track0, track1;  // EEx parameters
        int ticks_on_row;    // at speed 2
    };
    const Case cases[] = {{"EE3 then EE0: once", 3, 0, 2}, {"EE0 then EE3: four times", 0, 3, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = tracker_song_basic();
        song.speed = 2;
        xm_cell(song, 0, 0, 0) = xm_effect_cell(effect(0xE, 0xE0 | c.track0));
        xm_cell(song, 0, 0, 1) = xm_effect_cell(effect(0xE, 0xE0 | c.track1));
        TrackerPlaying playing(song);
        ASSERT_NE(playing.sequencer, nullptr);
        int ticks = 0;
        do {
            playing.tick();
            ++ticks;
        } while (playing.sequencer->next_row != 1 && ticks < 20);
        EXPECT_EQ(ticks, c.ticks_on_row);
    }
}

// 2.5 / bpm seconds a tick, truncated to whole frames on every tick and no
// remainder carried: ft2-clone's legacy-BPM renderer takes the integer part of
// rate / (bpm / 2.5); OpenMPT's classic tempo (GetTickDuration) truncates the
// same. A tempo that does not divide 44,100 so runs slightly fast, as in the
// tracker: 254 ticks at 127 BPM are 220,472 frames, not 5 s (220,500).
TEST(TrackerReplay, TickLengthsAreTruncatedToWholeFrames) {
    struct Case {
        std::uint16_t bpm;
        std::int32_t frames;
    };
    const Case cases[] = {{125, 882}, {127, 868}, {182, 605}, {32, 3445}, {255, 432}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        XmSong song = tracker_song_basic();
        song.bpm = c.bpm;
        TrackerPlaying playing(song);
        ASSERT_NE(playing.sequencer, nullptr);
        std::int64_t frames = 0;
        for (int i = 0; i < 254; ++i) {
            playing.tick();
            ASSERT_EQ(playing.sequencer->samples_per_tick, c.frames) << "tick " << i;
            frames += playing.sequencer->samples_per_tick;
        }
        EXPECT_EQ(frames, 254LL * c.frames);
    }
    // A tempo set on a row (F9B, 155 BPM) takes effect from that tick: 711 frames, not 711.29.
    XmSong song = tracker_song_basic();
    xm_cell(song, 0, 1, 0) = xm_effect_cell(effect(0xF, 0x9B));
    TrackerPlaying playing(song);
    ASSERT_NE(playing.sequencer, nullptr);
    const std::int32_t expected[] = {882, 882, 882, 882, 882, 882, 711, 711, 711};
    for (std::int32_t frames : expected) {
        playing.tick();
        EXPECT_EQ(playing.sequencer->samples_per_tick, frames);
    }
}

// Pattern lengths as the tracker loads them, heard in play: at speed 1 each
// row is a tick, so the order position changes after as many ticks as the
// first pattern has rows (ft2-clone loadPatterns: more than 256 rows keep 256;
// an empty pattern, with or without data, has 64).
TEST(TrackerReplay, PlayFollowsTheLoadedPatternLengths) {
    struct Case {
        const char* name;
        std::uint16_t rows;
        bool no_data;
        bool note;
        int ticks_in_first;
    };
    const Case cases[] = {
        {"32 rows without data", 32, true, false, 64},
        {"32 empty rows", 32, false, false, 64},
        {"32 rows with a note", 32, false, true, 32},
        {"300 rows with a note", 300, false, true, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = tracker_song_basic();
        song.speed = 1;
        song.patterns = {xm_pattern(c.rows), xm_pattern(8)};
        song.orders = {0, 1};
        if (c.note) xm_cell(song, 0, 0, 1) = xm_note_cell(C4, 1);
        if (c.no_data) {
            song.patterns[0].packed_size_field = 0;
            song.patterns[0].omit_data = true;
        }
        TrackerPlaying playing(song);
        ASSERT_NE(playing.sequencer, nullptr);
        const std::vector<std::int32_t> orders =
            playing.trace(c.ticks_in_first + 1, [](const Sequencer& s) { return s.tracker_song.order; });
        EXPECT_EQ(std::count(orders.begin(), orders.end(), 0), c.ticks_in_first - 1);
        EXPECT_EQ(orders.back(), 1);
    }
}

// The panning law: a full-volume voice has gain 255 x 10/32 (in 255ths) at a
// hard pan and that x sqrt(1/2) on each side at the centre (ft2-clone
// calcPanningTab).
TEST(TrackerReplay, SquareRootPanningLaw) {
    struct Case {
        std::uint8_t pan;
        std::int32_t left, right;
    };
    const Case cases[] = {{0, 80, 0}, {128, 56, 56}, {64, 69, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        XmSong song = tracker_song_basic();
        song.instruments[0].samples[0].panning = c.pan;
        xm_cell(song, 0, 0, 0) = xm_note_cell(C4, 1);
        TrackerPlaying playing(song);
        ASSERT_NE(playing.sequencer, nullptr);
        playing.tick();
        EXPECT_EQ(playing.sequencer->tracker_tracks[0].voice->left_volume, c.left);
        EXPECT_EQ(playing.sequencer->tracker_tracks[0].voice->right_volume, c.right);
    }
}

// The headroom rule (sequencer/tracker_voice.cpp): each full-volume voice
// panned hard left adds 10/32 of its sample's full scale to the left, as
// FastTracker 2 mixes at amplification 10 (ft2-clone setAudioAmp), whatever
// the song's track count; so the sum clips exactly where the tracker's
// would. Square waves of 100/128 of full scale (25600 in 16 bits) on many
// tracks at once: the loudest PCM value is the tracks' sum, or full scale.
TEST(TrackerReplay, LoudTracksLeaveTheTrackersHeadroom) {
    struct Case {
        std::uint16_t tracks;
        std::uint8_t pan;
        double side_gain;  // of the pan law, on the louder side
    };
    const Case cases[] = {{1, 0, 1.0}, {3, 0, 1.0}, {4, 0, 1.0}, {5, 0, 1.0}, {16, 0, 1.0},
                          {5, 128, 0.70710678}, {6, 128, 0.70710678}, {32, 128, 0.70710678}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tracks) + " tracks at pan " + std::to_string(c.pan));
        XmSong song = xm_song_basic(c.tracks);
        std::vector<std::int16_t> square(64);
        for (std::size_t i = 0; i < square.size(); ++i) square[i] = static_cast<std::int16_t>(i < 32 ? 100 : -100);
        song.instruments[0].samples[0] = xm_sample_8bit(square, XM_LOOP_FORWARD, 0, 64);
        song.instruments[0].samples[0].panning = c.pan;
        for (std::uint16_t t = 0; t < c.tracks; ++t) xm_cell(song, 0, 0, t) = xm_note_cell(C4, 1);
        const std::vector<std::uint8_t> bytes = xm_write(song);
        const PlayBytesResult result = play_bytes(bytes.data(), bytes.size(), PLAY_SHORT, Replay::tracker);
        ASSERT_TRUE(result.prepared);
        const double rule = c.tracks * 25600.0 * 10.0 / 32.0 * c.side_gain;
        if (rule >= 32767.0) {
            EXPECT_GE(result.loudest, 32767) << "the tracker clips here";
        } else {
            // The mixer's gains are whole 255ths: within half of one.
            EXPECT_NEAR(result.loudest, rule, c.tracks * 25600.0 * 0.5 / 255.0 + 1.0);
        }
    }
}

// FastTracker 2's quirks that OpenMPT's XM test suite documents (the wiki
// page "Development: Test Cases/XM" names each test file), traced on small
// songs. Where OpenMPT's own emulation departs from ft2-clone, the tracker's
// ported code, the case follows ft2-clone and says so.
TEST(TrackerReplay, DocumentedQuirks) {
    const std::vector<TraceCase> cases = {
        {"arpeggio 037 at speed 18: past 16 ticks the table read runs into the vibrato table",
         "OpenMPT Arpeggio.xm; ft2-clone doEffects 0xy: timer 17 -> y, 16 -> base, below by timer % 3",
         [](XmSong& s) {
             s.speed = 18;
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(0x0, 0x37));
         },
         out_period,
         {4608, 4160, 4608, 4608, 4160, 4416, 4608, 4160, 4416, 4608, 4160, 4416, 4608, 4160, 4416, 4608, 4160, 4416}},
        {"Rxy: a note without an instrument keeps the retrigger count, so R12 fires on the row",
         "OpenMPT retrig.xm; ft2-clone: only triggerInstrument resets noteRetrigCounter (OpenMPT resets it on a note)",
         [](XmSong& s) {
             s.speed = 5;
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(27, 0x12));
             xm_cell(s, 0, 1, 0) = xm_note_cell(C4, 0, 0, effect(27, 0x12));
         },
         out_volume, {64, 63, 63, 62, 62, 61, 61, 60, 60, 59}},
        {"volume-column tone portamento M2 with 3FF: 3FF's speed is ignored, the portamento runs twice a tick",
         "OpenMPT TonePortamentoMemory.xm; ft2-clone getNewNote (the volume column's branch returns first), doEffects",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_note_cell(C4 + 12, 0, 0xF2, effect(0x3, 0xFF));
         },
         real_period, {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4352, 4096, 3840, 3840, 3840}},
        {"a tone portamento that reached its target keeps direction 1: after 2xx, 301 snaps back in one tick",
         "OpenMPT PortaResetDirection.xm; ft2-clone tonePorta: portaDir = 1 once the target is reached",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_note_cell(C4 + 12, 0, 0, effect(0x3, 0xFF));
             xm_cell(s, 0, 2, 0) = xm_effect_cell(effect(0x2, 0x08));
             xm_cell(s, 0, 3, 0) = xm_effect_cell(effect(0x3, 0x01));
         },
         real_period,
         {4608, 4608, 4608, 4608, 4608, 4608, 4608, 3840, 3840, 3840, 3840, 3840, 3840, 3872, 3904, 3936, 3968, 4000,
          4000, 3840}},
        {"T00 then T01: on and off by one and two ticks from the tick after the row; a volume command lifts the silence",
         "OpenMPT TremorRecover.xm (OpenMPT fails it); ft2-clone: tremor sets outVol only",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(29, 0x00));
             xm_cell(s, 0, 1, 0) = xm_effect_cell(effect(29, 0x01));
             xm_cell(s, 0, 2, 0) = xm_note_cell(0, 0, vol_set_volume(48));
         },
         out_volume, {64, 64, 0, 64, 0, 64, 64, 0, 0, 64, 0, 0, 48}},
        {"a key-off without a volume envelope fades out behind a volume command; delayed, it does not fade",
         "OpenMPT NoteOffFadeNoEnv.xm; ft2-clone: the note delay's triggerInstrument sets the key back on",
         [](XmSong& s) {
             s.speed = 3;
             s.instruments[0].fadeout = 4096;
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_note_cell(XM_NOTE_KEY_OFF, 0, vol_set_volume(64));
             xm_cell(s, 0, 2, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 3, 0) = xm_note_cell(XM_NOTE_KEY_OFF, 0, vol_set_volume(64), effect(0xE, 0xD1));
         },
         fadeout_amplitude, {32768, 32768, 32768, 28672, 24576, 20480, 32768, 32768, 32768, 32768, 32768, 32768}},
        {"G10 on track 1 reaches track 0, to its left, only from the tick after the row",
         "OpenMPT GlobalVolume.xm (OpenMPT fails it); ft2-clone: each track's volume is computed as its cell is read",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 0, 1) = xm_note_cell(C4, 1, 0, effect(16, 0x10));
         },
         final_volume, {65535, 16384, 16384}},
        {"a tone portamento after a key-off, without an instrument number, keeps fading out",
         "OpenMPT Off-Porta.xm; ft2-clone fixTonePorta: only an instrument number triggers the envelopes again",
         [](XmSong& s) {
             s.speed = 3;
             fade_after_key_off(s, 4096);
             xm_cell(s, 0, 2, 0) = xm_note_cell(C4 + 12, 0, 0, effect(0x3, 0x10));
         },
         fadeout_amplitude, {32768, 32768, 32768, 28672, 24576, 20480, 16384, 12288, 8192}},
        {"with an instrument number the tone portamento after a key-off sets the key back on",
         "ft2-clone fixTonePorta: retrigEnvelopeVibrato for an instrument number",
         [](XmSong& s) {
             s.speed = 3;
             fade_after_key_off(s, 4096);
             xm_cell(s, 0, 2, 0) = xm_note_cell(C4 + 12, 1, 0, effect(0x3, 0x10));
         },
         fadeout_amplitude, {32768, 32768, 32768, 28672, 24576, 20480, 32768, 32768, 32768}},
    };
    expect_traces(cases);
}

// Volume ramps as FastTracker 2 sets them, per tick: the length of the ramp
// the tick's change starts in the mixer, 0 for none (read after one mixed
// frame, then the rest of the tick is mixed). Sources: ft2-clone
// voiceUpdateVolumes ("FT2 has two internal volume ramping lengths": a
// change ramps over the tick's whole frames, samplesPerTickInt, 882 at 125
// BPM, or over 5 ms where the replayer set IS_QuickVol; a triggered sample
// fades in from 0 and the sound it replaces fades out over 5 ms on a second
// voice); calcReplayerVars (5 ms at 44,100 Hz: round(44,100 / 200) = 221,
// as OpenMPT's kFT2VolumeRamping, muldivr(5, rate, 1000)). IS_QuickVol comes
// from ft2-clone startTone, retrigVolume, keyOff (no volume envelope),
// checkEffects (volume column 10-50, Cxx), checkMoreEffects (EC0) and
// doEffects (ECx, Txy); everything else (slides, 8xx, envelopes) ramps over
// the tick.
TEST(TrackerReplay, VolumeRampsOverTheTickOrQuickly) {
    struct Case {
        std::string name;
        std::function<void(XmSong&)> write;
        bool replaced_voice;  // read the other voice of track 0's pair
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {"a note fades in over 5 ms; nothing ramps while nothing changes",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1); }, false, {221, 0, 0, 0, 0, 0}},
        {"A02: each later tick's step ramps over the whole tick",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_effect_cell(volume_slide_down(2));
         },
         false, {221, 0, 0, 0, 0, 0, 0, 882, 882, 882, 882, 882}},
        {"8xx: over the tick",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_effect_cell(set_panning(0x20));
         },
         false, {221, 0, 0, 0, 0, 0, 882, 0}},
        {"Cxx: 5 ms",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_effect_cell(set_volume(0x20));
         },
         false, {221, 0, 0, 0, 0, 0, 221, 0}},
        {"volume column 10-50 without a note: 5 ms",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_effect_cell({}, vol_set_volume(16));
         },
         false, {221, 0, 0, 0, 0, 0, 221, 0}},
        {"an instrument number alone brings the sample's volume back over 5 ms",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, vol_set_volume(16));
             xm_cell(s, 0, 1, 0) = xm_note_cell(0, 1);
         },
         false, {221, 0, 0, 0, 0, 0, 221, 0}},
        {"EC2 cuts over 5 ms on tick 2", [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, note_cut(2)); },
         false, {221, 0, 221, 0, 0, 0}},
        {"K02 without a volume envelope: silent over 5 ms on tick 2",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, key_off_effect(2)); }, false,
         {221, 0, 221, 0, 0, 0}},
        {"T11 tremor: on ticks 1-2, off 3-4, on 5, each switch over 5 ms",
         [](XmSong& s) { xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1, 0, effect(29, 0x11)); }, false,
         {221, 0, 0, 221, 0, 221}},
        {"F7F on a later track: the same tick's 8xx ramps over a tick at 127 BPM, 868 frames",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_effect_cell(set_panning(0x20));
             xm_cell(s, 0, 1, 1) = xm_effect_cell(tempo(127));
         },
         false, {221, 0, 0, 0, 0, 0, 868, 0}},
        {"a new note: the sound it replaces fades out over 5 ms on the pair's other voice",
         [](XmSong& s) {
             xm_cell(s, 0, 0, 0) = xm_note_cell(C4, 1);
             xm_cell(s, 0, 1, 0) = xm_note_cell(C4, 1);
         },
         true, {0, 0, 0, 0, 0, 0, 221, 0}},
    };
    std::vector<float> buffer(2 * 4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmSong song = tracker_song_basic();
        c.write(song);
        TrackerPlaying playing(song);
        ASSERT_NE(playing.sequencer, nullptr);
        std::vector<std::int32_t> ramps;
        for (std::size_t tick = 0; tick < c.expected.size(); ++tick) {
            playing.tick();
            Mixer* mixer = &playing.player->mixer;
            const std::int32_t index = playing.sequencer->tracker_tracks[0].voice->index;
            const Voice& voice = mixer->voices[c.replaced_voice ? (index < 32 ? index + 32 : index - 32) : index];
            mixer_mix(mixer, buffer.data(), 1);
            ramps.push_back(voice.ramp_remaining > 0 ? voice.ramp_remaining + 1 : 0);
            mixer_mix(mixer, buffer.data(), playing.sequencer->samples_per_tick - 1);
        }
        EXPECT_EQ(ramps, c.expected);
    }
}

// The ramps change the tracker replay only: a `compact` voice keeps the
// player's 128-frame ramp.
TEST(TrackerReplay, SpecVoicesKeepThePlayersRamp) {
    XmSong song = tracker_song_basic();
    xm_cell(song, 0, 0, 0) = xm_note_cell(C4, 1);
    Module* module = memory_stream_load(xm_write(song), nullptr, Replay::compact);
    ASSERT_NE(module, nullptr);
    TestPlayer player = test_player(module);
    ASSERT_NE(player, nullptr);
    module->tick_handler(&player->sequencer);
    std::vector<float> buffer(2 * 4);
    mixer_mix(&player->mixer, buffer.data(), 1);
    EXPECT_EQ(player->mixer.voices[0].ramp_length, 0);
    EXPECT_EQ(player->mixer.voices[0].ramp_remaining + 1, 128);
    module_free(player.get(), module);
}

}  // namespace
