/*
 * Builds the one-line text saying where a cut-off file ends and what it lost. part_name names the
 * part the cut falls in, instrument_words picks the MOD or XM nouns, and range writes each later
 * run of patterns or instruments; file_cut_text joins them after the byte counts.
 */
#include "module/file_cut_text.h"

namespace {

// "pattern 3", "patterns 3 to 5"; nothing for an empty range.
std::string range(const char* one, const char* many, std::int64_t first, std::int64_t count) {
    // A zero or negative count gives an empty string, which add skips, so no stray comma appears.
    if (count <= 0) return {};
    if (count == 1) return std::string(one) + " " + std::to_string(first);
    return std::string(many) + " " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

// An XM file's instruments hold samples; a MOD's samples are the
// instruments, numbered from 1 as ProTracker shows them.
struct PartWords {
    const char* one;
    const char* many;
};
PartWords instrument_words(const FileCut& cut) {
    return cut.format == SongFormat::mod ? PartWords{"sample", "samples"} : PartWords{"instrument", "instruments"};
}

std::string part_name(const FileCut& cut) {
    switch (cut.part) {
    case FilePart::none:
        break;
    case FilePart::header:
        return "the header";
    case FilePart::pattern:
        return "pattern " + std::to_string(cut.index);
    case FilePart::instrument:
        // Instruments and MOD samples are stored from 0 but shown from 1, so index 2 reads as
        // instrument 3.
        return "instrument " + std::to_string(cut.index + 1);
    case FilePart::sample:
        if (cut.format == SongFormat::mod) return "sample " + std::to_string(cut.index + 1);
        return "sample " + std::to_string(cut.sample) + " of instrument " + std::to_string(cut.index + 1);
    }
    return {};
}

}  // namespace

std::string file_cut_text(const FileCut& cut) {
    if (cut.part == FilePart::none) return {};
    const std::string part = part_name(cut);
    const PartWords words = instrument_words(cut);
    std::string lost = "the rest of " + part;
    const auto add = [&lost](const std::string& piece) {
        if (!piece.empty()) lost += ", " + piece;
    };
    if (cut.part == FilePart::header || cut.part == FilePart::pattern) {
        // A header cut loses every pattern from 0; a pattern cut loses those after it, e.g. index
        // 0 lists from pattern 1.
        const std::int64_t first_pattern = cut.part == FilePart::header ? 0 : cut.index + 1;
        add(range("pattern", "patterns", first_pattern, cut.patterns_after));
        add(range(words.one, words.many, 1, cut.instruments_after));
    } else {
        // A cut inside index i leaves whole parts from i+1 on, shown from 1 as i+2: index 2 lists
        // from 4.
        add(range(words.one, words.many, cut.index + 2, cut.instruments_after));
    }
    return "cut short at byte " + std::to_string(cut.file_bytes) + ", inside " + part + ": at least " +
           std::to_string(cut.missing_bytes) +
           (cut.missing_bytes == 1 ? " byte is missing and plays" : " bytes are missing and play") +
           " as silence: " + lost;
}
