// The score: every stored row of the song, one after the other. Parts write
// into it by absolute row; the order list then cuts it into patterns, and
// patterns with the same cells are stored once.
#include <cstdio>
#include <cstdlib>

#include "tools/composer/composer.h"

Score score;

void composer_fail(const std::string& message) {
    std::fprintf(stderr, "composer: %s\n", message.c_str());
    std::exit(1);
}

void score_reset() {
    score.cells.clear();
    score.rows = 0;
    score.order_rows.clear();
}

void score_extend(int rows) {
    if (rows <= score.rows) return;
    score.rows = rows;
    score.cells.resize(static_cast<std::size_t>(rows) * TRACKS);
}

namespace {

XmCell& cell_at(int row, int track) {
    if (row < 0 || track < 0 || track >= TRACKS) composer_fail("cell outside the score");
    score_extend(row + 1);
    return score.cells[static_cast<std::size_t>(row) * TRACKS + track];
}

std::string where(int row, int track) { return "row " + std::to_string(row) + " track " + std::to_string(track); }

}  // namespace

bool score_note_free(int row, int track) { return cell_at(row, track).note == 0; }

bool score_effect_free(int row, int track) {
    const XmCell& cell = cell_at(row, track);
    return cell.effect == 0 && cell.param == 0;
}

void score_note(int row, int track, int note, int instrument, int volume) {
    XmCell& cell = cell_at(row, track);
    if (cell.note != 0 || cell.instrument != 0) composer_fail("two notes at " + where(row, track));
    if (note < 1 || note > 96) composer_fail("note out of range at " + where(row, track));
    cell.note = static_cast<std::uint8_t>(note);
    cell.instrument = static_cast<std::uint8_t>(instrument);
    if (volume) score_volume(row, track, volume);
}

void score_key_off(int row, int track) {
    XmCell& cell = cell_at(row, track);
    if (cell.note != 0) composer_fail("key off over a note at " + where(row, track));
    cell.note = XM_NOTE_KEY_OFF;
}

void score_volume(int row, int track, int volume) {
    XmCell& cell = cell_at(row, track);
    if (cell.volume != 0) composer_fail("two volume commands at " + where(row, track));
    if (volume <= 0 || volume > 255) composer_fail("bad volume byte at " + where(row, track));
    cell.volume = static_cast<std::uint8_t>(volume);
}

void score_effect(int row, int track, XmEffect effect) {
    XmCell& cell = cell_at(row, track);
    if (cell.effect != 0 || cell.param != 0) composer_fail("two effects at " + where(row, track));
    cell.effect = effect.effect;
    cell.param = effect.param;
}

void score_global_effect(int row, XmEffect effect, const std::vector<int>& tracks) {
    for (int track : tracks) {
        if (score_effect_free(row, track)) {
            score_effect(row, track, effect);
            return;
        }
    }
    composer_fail("no free effect column for a song effect at row " + std::to_string(row));
}

void score_to_song(XmSong& song) {
    int start = 0;
    song.orders.clear();
    song.patterns.clear();
    for (int rows : score.order_rows) {
        if (start + rows > score.rows) score_extend(start + rows);
        XmPattern pattern = xm_pattern(static_cast<std::uint16_t>(rows));
        auto first = score.cells.begin() + static_cast<std::ptrdiff_t>(start) * TRACKS;
        pattern.cells.assign(first, first + static_cast<std::ptrdiff_t>(rows) * TRACKS);
        std::size_t found = song.patterns.size();
        for (std::size_t p = 0; p < song.patterns.size(); ++p) {
            const XmPattern& other = song.patterns[p];
            if (other.rows != pattern.rows) continue;
            bool same = true;
            for (std::size_t c = 0; c < pattern.cells.size() && same; ++c) {
                const XmCell& a = other.cells[c];
                const XmCell& b = pattern.cells[c];
                same = a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
                       a.effect == b.effect && a.param == b.param;
            }
            if (same) {
                found = p;
                break;
            }
        }
        if (found == song.patterns.size()) song.patterns.push_back(pattern);
        song.orders.push_back(static_cast<std::uint8_t>(found));
        start += rows;
    }
    if (start != score.rows) composer_fail("the orders do not cover the score: " + std::to_string(start) + " of " +
                                           std::to_string(score.rows) + " rows");
}
