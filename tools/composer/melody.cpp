// Melodies written as text, one token per note:
//
//     [/][>|<]NOTE:ROWS[~][_]      or      r:ROWS      and '|' between bars
//
// NOTE is "A-4", "C#5", "Bb3". '/' slides into the note from the one before
// (tone portamento, no new attack); '>' plays it a little louder, '<' a little
// softer (fine volume slides on the row); '~' gives a long note vibrato; '_'
// lets it fade out over its last rows. A note followed by a rest gets a
// key-off where the rest begins. Each '|' must fall on a bar line.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/composer/composer.h"

namespace {

struct MelodyNote {
    int row;  // from the melody's start
    int length;
    int note;  // 0 for a rest
    bool slide, accent, soft, vibrato, fade;
};

std::vector<MelodyNote> parse_melody(const char* text) {
    std::vector<MelodyNote> notes;
    int row = 0;
    const char* p = text;
    while (*p) {
        while (*p == ' ' || *p == '\n') ++p;
        if (!*p) break;
        if (*p == '|') {
            if (row % BAR_ROWS != 0) composer_fail(std::string("bar line off the beat in melody: ") + text);
            ++p;
            continue;
        }
        MelodyNote n{};
        n.row = row;
        for (;; ++p) {
            if (*p == '/') n.slide = true;
            else if (*p == '>') n.accent = true;
            else if (*p == '<') n.soft = true;
            else break;
        }
        if (*p == 'r') {
            ++p;
        } else {
            char name[4] = {p[0], p[1], p[2], 0};
            n.note = note_of(name);
            p += 3;
        }
        if (*p != ':') composer_fail(std::string("melody token without length: ") + text);
        ++p;
        n.length = static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10));
        if (n.length <= 0) composer_fail("melody note of no length");
        for (;; ++p) {
            if (*p == '~') n.vibrato = true;
            else if (*p == '_') n.fade = true;
            else break;
        }
        if (n.slide && (notes.empty() || notes.back().note == 0))
            composer_fail("a slide needs a note before it");
        notes.push_back(n);
        row += n.length;
    }
    if (row % BAR_ROWS != 0) composer_fail(std::string("melody does not fill its last bar: ") + text);
    return notes;
}

}  // namespace

int write_melody(int start_row, const MelodyVoice& voice, const char* text) {
    std::vector<MelodyNote> notes = parse_melody(text);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const MelodyNote& n = notes[i];
        int row = start_row + n.row;
        int end = row + n.length;
        if (n.note == 0) continue;
        bool followed_by_rest = i + 1 < notes.size() && notes[i + 1].note == 0;
        bool last = i + 1 == notes.size();

        if (n.slide) {
            // No instrument number: the sound carries on and only the pitch moves.
            score_note(row, voice.track, n.note, 0);
            score_effect(row, voice.track, tone_porta(10));
            if (n.length > 1) score_volume(row + 1, voice.track, vol_tone_porta_continue());  // keeps sliding
        } else {
            score_note(row, voice.track, n.note, voice.instrument);
            if (n.accent) score_volume(row, voice.track, vol_fine_up(4));
            if (n.soft) score_volume(row, voice.track, vol_fine_down(6));
        }

        if (n.vibrato && n.length >= 4) {
            // A slide keeps row + 1 for its volume-column portamento.
            int first = row + (n.slide ? 2 : 1);
            int fade_from = n.fade ? end - 4 : end;
            if (voice.column_vibrato) {
                score_volume(first, voice.track, vol_vibrato_speed(5));
                int fade_first = std::max(fade_from, first + 1);
                for (int r = first + 1; r < end; ++r) {
                    score_volume(r, voice.track, vol_vibrato(3));  // vibrates on the row's later ticks
                    if (r >= fade_from)
                        score_effect(r, voice.track, r == fade_first ? volume_slide_down(3) : volume_slide_continue());
                }
            } else {
                int fade_first = std::max(fade_from, row + 2);
                for (int r = row + 2; r < end; ++r) {
                    if (r >= fade_from)
                        score_effect(r, voice.track,
                                     r == fade_first ? vibrato_volume_slide_down(2) : vibrato_volume_slide_continue());
                    else
                        score_effect(r, voice.track, r == row + 2 ? vibrato(5, 2) : vibrato_continue());
                }
            }
        } else if (n.fade) {
            int from = std::max(row + 1, end - 3);
            for (int r = from; r < end; ++r)
                score_effect(r, voice.track, r == from ? volume_slide_down(4) : volume_slide_continue());
        }
        if (followed_by_rest) score_key_off(end, voice.track);

        if (voice.echo_track >= 0) {
            int echo_row = row + voice.echo_delay;
            int echo_end = end + voice.echo_delay;
            if (score_note_free(echo_row, voice.echo_track) && score_effect_free(echo_row, voice.echo_track)) {
                if (n.slide) {
                    score_note(echo_row, voice.echo_track, n.note, 0);
                    score_effect(echo_row, voice.echo_track, tone_porta(10));
                } else {
                    score_note(echo_row, voice.echo_track, n.note, voice.instrument, vol_set_volume(voice.echo_volume));
                    score_effect(echo_row, voice.echo_track, set_panning(voice.echo_pan));
                }
            }
            if ((followed_by_rest || last) && score_note_free(echo_end, voice.echo_track))
                score_key_off(echo_end, voice.echo_track);
        }
    }
    return notes.empty() ? 0 : notes.back().row + notes.back().length;
}
