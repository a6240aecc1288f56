#include "app/song_info.h"

#include "app/song_credit.h"
#include "module/file_cut_text.h"
#include "module/module.h"
#include "module/song_file.h"
#include "player/player.h"
#include "platform/text_output.h"
#include "sequencer/channel.h"
#include "sequencer/song_choice.h"
#include "tools/xm_check.h"

namespace {

void add_field(std::string& block, const char* name, const std::string& value) {
    block += name;
    block += value.empty() ? ":\n" : ": " + value + "\n";
}

// A name that holds a line feed would end its field early.
std::string without_controls(const std::string& text) {
    std::string shown = text;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

// m:ss.mmm, to the nearest millisecond.
std::string length_text(std::int64_t frames) {
    const std::int64_t milliseconds = (frames * 1000 + mix_rate / 2) / mix_rate;
    const std::int64_t seconds = milliseconds / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60), static_cast<long long>(milliseconds % 1000));
    return text;
}

int sample_count(const Module& module) {
    int count = 0;
    for (std::int32_t i = 0; i < module.instrument_count; ++i) count += module.instruments[i].sample_count;
    return count;
}

// Where the file ends, without the words the field's name already says.
std::string cut_text(const FileCut& cut) {
    const std::string text = file_cut_text(cut);
    if (text.empty()) return "no";
    const std::string said = "cut short ";
    return text.compare(0, said.size(), said) == 0 ? text.substr(said.size()) : text;
}

// "XM", or "MOD (M.K.)" with the MOD's signature; a 15-sample Soundtracker
// file has none.
std::string format_text(const Module& module) {
    if (module.format != SongFormat::mod) return "XM";
    if (module.signature[0] == '\0') return "MOD (15 samples)";
    return "MOD (" + song_text_shown(module.signature, MOD_SIGNATURE_BYTES) + ")";
}

// The replay whose findings a block lists, whatever the song plays by: what
// stands in the way of compact for an XM (the program's own song's rules),
// what protracker leaves out for a MOD (the one replay that plays it).
Replay findings_replay(const Module& module) {
    return module.format == SongFormat::mod ? Replay::protracker : Replay::compact;
}

// What --check lists under that replay, but where the file ends: the cut
// field has that. `loaded` is the song as loaded for the block, used when it
// is that replay's.
void add_findings(std::string& block, const SongFileBytes& file, const Module* loaded) {
    const Replay replay = findings_replay(*loaded);
    const std::string field = std::string(replay_name(replay)) + " findings";
    SongLoad load{};
    if (loaded->replay != replay) {
        load = song_load_for(file, replay);
        if (!load.module) {
            add_field(block, field.c_str(), "cannot load: " + load.message);
            return;
        }
    }
    const Module* module = load.module ? load.module : loaded;
    std::vector<std::string> findings = xm_check_module(module);
    const std::string cut = file_cut_text(module->cut);
    module_release(load.module);
    if (!cut.empty() && !findings.empty() && findings.back() == "file " + cut) findings.pop_back();
    add_field(block, field.c_str(), std::to_string(findings.size()));
    for (const std::string& finding : findings) add_field(block, "finding", finding);
}

}  // namespace

std::string song_info_block(const std::string& path, ReplayChoice choice, std::string& failure) {
    SongFileBytes file = song_file_read(path.c_str());
    if (!file.bytes) {
        failure = file.failure.message;
        return {};
    }
    const Replay replay = replay_chosen(choice, file.bytes, file.size);
    const SongLoad load = song_load_for(file, replay);
    if (!load.module) {
        song_file_release(file);
        failure = load.message;
        return {};
    }
    const Module& module = *load.module;
    std::string block;
    add_field(block, "file", without_controls(path));
    add_field(block, "format", format_text(module));
    add_field(block, "name", song_text_shown(module.name, SONG_TEXT_BYTES));
    add_field(block, "tracker", song_text_shown(module.tracker_name, SONG_TEXT_BYTES));
    add_field(block, "channels", std::to_string(module.channel_count));
    add_field(block, "orders", std::to_string(module.song_length));
    add_field(block, "restart", std::to_string(module.restart_position));
    add_field(block, "patterns", std::to_string(module.pattern_slots));
    add_field(block, "instruments", std::to_string(module.instrument_count));
    add_field(block, "samples", std::to_string(sample_count(module)));
    add_field(block, "replay", replay_name(replay));
    const std::int64_t frames = output_song_frames(&module, mix_rate, song_info_length_limit_frames);
    add_field(block, "length", frames >= 0 ? length_text(frames) : "none within 30 minutes");
    add_field(block, "frames", frames >= 0 ? std::to_string(frames) : "none");
    add_field(block, "cut short", cut_text(module.cut));
    add_findings(block, file, load.module);
    module_release(load.module);
    song_file_release(file);
    return block;
}

SongInfoCounts song_info_write(const std::vector<std::string>& paths, ReplayChoice choice, const char* program,
                               std::FILE* out, std::FILE* err) {
    SongInfoCounts counts;
    for (const std::string& path : paths) {
        std::string failure;
        const std::string block = song_info_block(path, choice, failure);
        if (block.empty()) {
            text_write(err, std::string(program) + ": skipping: " + failure + "\n");
            ++counts.skipped;
            continue;
        }
        // Each block as it is ready: a long list shows as it goes.
        const bool block_written = text_write(out, (counts.shown++ == 0 ? "" : "\n") + block);
        counts.written = block_written && std::fflush(out) == 0 && counts.written;
    }
    if (!counts.written) text_write(err, std::string(program) + ": cannot write the song information\n");
    return counts;
}

int song_info_status(const SongInfoCounts& counts) {
    if (!counts.written || counts.shown == 0) return 2;
    return counts.skipped == 0 ? 0 : 1;
}
