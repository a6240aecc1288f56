// Drums, fills, cymbals, bass and the noise sweeps.
#include "tools/composer/composer.h"

namespace {

struct Hit {
    int row;
    int volume;
};

void hits(int bar_row, int track, int instrument, const std::vector<Hit>& list, int until_row) {
    for (const Hit& hit : list)
        if (hit.row < until_row) score_note(bar_row + hit.row, track, DRUM_NOTE, instrument, vol_set_volume(hit.volume));
}

}  // namespace

// `variation` bit 0: an extra kick late in the bar; bit 1: leave the snare out;
// bit 2: stop at row 8 (a fill follows); bit 3: stop at row 12.
void write_drums(int bar_row, DrumStyle style, int variation) {
    int until = (variation & 4) ? 8 : (variation & 8) ? 12 : BAR_ROWS;
    bool extra_kick = variation & 1;
    bool snare = !(variation & 2);
    switch (style) {
    case DRUMS_NONE:
        break;
    case DRUMS_INTRO_HATS:
        hits(bar_row, TR_HATS, INS_CLOSED_HAT, {{2, 20}, {6, 24}, {10, 20}, {14, 26}}, until);
        break;
    case DRUMS_GROOVE:
        hits(bar_row, TR_KICK, INS_KICK, {{0, 64}, {8, 60}}, until);
        if (extra_kick) hits(bar_row, TR_KICK, INS_KICK, {{10, 46}}, until);
        if (snare) hits(bar_row, TR_SNARE, INS_SNARE, {{4, 56}, {12, 58}}, until);
        hits(bar_row, TR_HATS, INS_CLOSED_HAT, {{0, 40}, {2, 28}, {4, 36}, {6, 28}, {8, 40}, {10, 28}, {12, 36}}, until);
        hits(bar_row, TR_HATS, INS_OPEN_HAT, {{14, 30}}, until);
        break;
    case DRUMS_VERSE:
        hits(bar_row, TR_KICK, INS_KICK, {{0, 64}, {6, 44}, {8, 60}}, until);
        if (extra_kick) hits(bar_row, TR_KICK, INS_KICK, {{11, 44}}, until);
        if (snare) hits(bar_row, TR_SNARE, INS_SNARE, {{4, 56}, {12, 58}}, until);
        hits(bar_row, TR_SNARE, INS_SNARE, {{15, 14}}, until);  // ghost note
        hits(bar_row, TR_HATS, INS_CLOSED_HAT,
             {{0, 40}, {2, 26}, {4, 36}, {6, 26}, {8, 40}, {10, 26}, {12, 36}, {14, 28}}, until);
        // The quiet hats on the clap track take their level from Cxx and their pan
        // from a volume-column C6 (pan 96): at this level it splits exactly as the
        // sample's own pan 105 would.
        for (int row : {3, 7, 11}) {
            if (row >= until) continue;
            score_note(bar_row + row, TR_CLAP, DRUM_NOTE, INS_CLOSED_HAT, vol_pan(6));
            score_effect(bar_row + row, TR_CLAP, set_volume(12));
        }
        hits(bar_row, TR_CLAP, INS_CLOSED_HAT, {{15, 14}}, until);
        break;
    case DRUMS_CHORUS:
        hits(bar_row, TR_KICK, INS_KICK, {{0, 64}, {4, 60}, {8, 62}, {12, 60}}, until);
        if (snare) {
            hits(bar_row, TR_SNARE, INS_SNARE, {{4, 48}, {12, 50}}, until);
            hits(bar_row, TR_CLAP, INS_CLAP, {{4, 34}, {12, 36}}, until);
        }
        hits(bar_row, TR_HATS, INS_CLOSED_HAT, {{0, 24}, {4, 24}, {8, 24}, {12, 24}}, until);
        hits(bar_row, TR_HATS, INS_OPEN_HAT, {{2, 36}, {6, 32}, {10, 36}, {14, 32}}, until);
        // The open hat on the second offbeat is choked short.
        if (6 < until) score_effect(bar_row + 6, TR_HATS, note_cut(4));
        break;
    case DRUMS_INTERLUDE:
        hits(bar_row, TR_KICK, INS_KICK, {{0, 62}, {10, 50}}, until);
        if (extra_kick) hits(bar_row, TR_KICK, INS_KICK, {{14, 40}}, until);
        if (snare) hits(bar_row, TR_CLAP, INS_CLAP, {{4, 34}, {12, 40}}, until);
        hits(bar_row, TR_HATS, INS_CLOSED_HAT,
             {{0, 30}, {3, 18}, {4, 26}, {6, 20}, {8, 30}, {11, 18}, {12, 26}, {14, 20}}, until);
        break;
    case DRUMS_BREAK_HATS:
        hits(bar_row, TR_HATS, INS_CLOSED_HAT, {{0, 24}, {4, 18}, {8, 24}, {12, 18}}, until);
        hits(bar_row, TR_HATS, INS_OPEN_HAT, {{6, 16}, {14, 18}}, until);
        if (extra_kick) hits(bar_row, TR_KICK, INS_KICK, {{0, 50}}, until);
        break;
    case DRUMS_HALF:
        hits(bar_row, TR_KICK, INS_KICK, {{0, 60}, {10, 44}}, until);
        if (snare) hits(bar_row, TR_SNARE, INS_SNARE, {{8, 52}}, until);
        hits(bar_row, TR_HATS, INS_CLOSED_HAT, {{0, 28}, {4, 22}, {8, 28}, {12, 22}}, until);
        break;
    }
}

void write_fill(int bar_row, FillStyle style) {
    switch (style) {
    case FILL_NONE:
        break;
    case FILL_TOMS: {
        // Descending toms, each bending down a little.
        struct TomHit {
            int row;
            const char* note;
            int volume;
        };
        static const TomHit toms[] = {{8, "A-4", 48}, {10, "F-4", 50}, {12, "D-4", 54},
                                      {13, "D-4", 44}, {14, "A-3", 58}, {15, "A-3", 48}};
        for (const TomHit& hit : toms) {
            score_note(bar_row + hit.row, TR_TOMS, note_of(hit.note), INS_TOM, vol_set_volume(hit.volume));
            score_effect(bar_row + hit.row, TR_TOMS, porta_down(6));
        }
        score_note(bar_row + 8, TR_KICK, DRUM_NOTE, INS_KICK, vol_set_volume(60));
        score_note(bar_row + 12, TR_SNARE, DRUM_NOTE, INS_SNARE, vol_set_volume(50));
        break;
    }
    case FILL_SNARE:
        score_note(bar_row + 8, TR_KICK, DRUM_NOTE, INS_KICK, vol_set_volume(60));
        for (int row = 8; row < BAR_ROWS; ++row)
            score_note(bar_row + row, TR_SNARE, DRUM_NOTE, INS_SNARE, vol_set_volume(24 + 4 * (row - 8)));
        break;
    case FILL_SHORT:
        score_note(bar_row + 12, TR_SNARE, DRUM_NOTE, INS_SNARE, vol_set_volume(54));
        score_note(bar_row + 13, TR_TOMS, note_of("E-4"), INS_TOM, vol_set_volume(46));
        score_note(bar_row + 14, TR_SNARE, DRUM_NOTE, INS_SNARE, vol_set_volume(50));
        score_note(bar_row + 15, TR_TOMS, note_of("A-3"), INS_TOM, vol_set_volume(54));
        score_effect(bar_row + 15, TR_TOMS, porta_down(8));
        break;
    }
}

void write_crash(int row, int volume) { score_note(row, TR_CRASH, DRUM_NOTE, INS_CRASH, vol_set_volume(volume)); }

namespace {

struct BassNote {
    int row;
    int length;
    int interval;  // semitones above the root
    int volume;
};

int bass_root(int pitch_class) { return note_in_range(pitch_class, note_of("E-2")); }

}  // namespace

void write_bass(int bar_row, const Chord& chord, const Chord& next_chord, BassStyle style, bool sub) {
    static const std::vector<BassNote> groove = {{0, 3, 0, 52}, {3, 2, 0, 40},  {6, 2, 12, 44}, {8, 2, 0, 50},
                                                 {10, 2, 0, 40}, {12, 2, 12, 44}, {14, 2, 7, 42}};
    static const std::vector<BassNote> verse = {{0, 5, 0, 52}, {6, 2, 0, 42}, {8, 4, 0, 50}, {12, 2, 12, 42},
                                                {14, 2, 7, 42}};
    static const std::vector<BassNote> chorus = {{0, 2, 0, 50}, {2, 2, 0, 40}, {4, 2, 12, 42}, {6, 2, 0, 40},
                                                 {8, 2, 0, 48}, {10, 2, 0, 40}, {12, 2, 12, 42}};
    static const std::vector<BassNote> hold = {{0, 16, 0, 48}};
    static const std::vector<BassNote> broken = {{0, 10, 0, 48}, {10, 6, 7, 40}};
    const std::vector<BassNote>* line = nullptr;
    switch (style) {
    case BASS_NONE: line = nullptr; break;
    case BASS_GROOVE: line = &groove; break;
    case BASS_VERSE: line = &verse; break;
    case BASS_CHORUS: line = &chorus; break;
    case BASS_BREAK: line = &broken; break;
    case BASS_HOLD: line = &hold; break;
    }
    int root = bass_root(chord.root);
    if (line) {
        for (std::size_t i = 0; i < line->size(); ++i) {
            const BassNote& note = (*line)[i];
            int bar_end = style == BASS_CHORUS ? 14 : BAR_ROWS;  // the chorus glide takes row 14
            int next_row = i + 1 < line->size() ? (*line)[i + 1].row : bar_end;
            score_note(bar_row + note.row, TR_BASS, root + note.interval, INS_BASS, vol_set_volume(note.volume));
            if (note.row + note.length < next_row) score_key_off(bar_row + note.row + note.length, TR_BASS);
        }
        if (style == BASS_CHORUS) {
            // Row 14 glides from the octave down (or up) into the next chord's root.
            score_note(bar_row + 14, TR_BASS, bass_root(next_chord.root), INS_BASS, vol_set_volume(46));
            score_effect(bar_row + 14, TR_BASS, tone_porta(12));
        }
    }
    if (sub) {
        score_note(bar_row, TR_SUB, note_in_range(chord.root, note_of("E-1")), INS_SUB, vol_set_volume(30));
        // Under a moving bass line the sub lets go before the next bar; under held notes it holds.
        if (style != BASS_NONE && style != BASS_HOLD) score_key_off(bar_row + 14, TR_SUB);
    }
}

// Noise rising in pitch and level: portamento up, volume slide up, panned across.
void write_riser(int start_row, int rows) {
    score_note(start_row, TR_RISER, note_of("C-3"), INS_RISER, vol_set_volume(4));
    score_effect(start_row, TR_RISER, porta_up(rows > 40 ? 1 : 2));  // about a tenth of the way up
    for (int r = 1; r < rows; ++r) {
        // Portamento up continues from memory; the volume climbs on every row.
        score_effect(start_row + r, TR_RISER, porta_up_continue());
        int step = r % 4;
        if (step == 1) score_volume(start_row + r, TR_RISER, vol_slide_up(1));
        if (step == 3)  // drift right, then back left
            score_volume(start_row + r, TR_RISER, r < rows / 2 ? vol_pan_slide_right(3) : vol_pan_slide_left(3));
    }
    score_key_off(start_row + rows, TR_RISER);
}

// After a drop: noise falling in pitch and fading out.
void write_downlifter(int start_row, int rows) {
    score_note(start_row, TR_RISER, note_of("C-5"), INS_RISER, vol_set_volume(34));
    score_effect(start_row, TR_RISER, porta_down(4));
    for (int r = 1; r < rows; ++r) {
        score_effect(start_row + r, TR_RISER, porta_down_continue());
        if (r % 2 == 0) score_volume(start_row + r, TR_RISER, vol_slide_down(1));
        else score_volume(start_row + r, TR_RISER, vol_pan_slide_left(2));
    }
}
