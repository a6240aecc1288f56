// --info in both programs, one implementation: the block of fields for each
// song, the blocks of a folder in name order, songs skipped with a line on
// standard error, and the exit statuses 0, 1 and 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "module/song_file.h"
#include "sequencer/channel.h"
#include "tests/support/corpus.h"
#include "tests/support/files.h"
#include "tests/support/run_process.h"
#include "xm_writer/mod_writer.h"
#include "xm_writer/xm_writer.h"

namespace {

// Both directories come from the QUILL_BIN_DIR and QUILL_CORPUS_DIR macros: the programs are run
// from the first, and the fixed songs are read from the second.
const std::string bin_dir = QUILL_BIN_DIR;
const std::string corpus_dir = QUILL_CORPUS_DIR;
// Each test that loops over this list expects the two programs to give byte-for-byte the same
// output, errors and status for the same arguments.
const char* const program_names[] = {"quillamoro", "xmrender"};

// Builds "<bin_dir>/<program> --info" and appends the arguments after it. So a case that also
// passes "--info" gives the program the option twice. The 60 goes to run_process unchanged.
ProcessResult run_info(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {bin_dir + "/" + program, "--info"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_process(command, 60);
}

// The fields every block has, in their order; "finding" lines follow. The
// last is named after the replay whose findings it counts: compact for an
// XM, protracker for a MOD.
const std::vector<std::string> field_names = {"file",    "format",      "name",    "tracker", "channels",
                                              "orders",  "restart",     "patterns", "instruments", "samples",
                                              "replay",  "length",      "frames",  "cut short", "findings"};

// One "name: value" line of a block. The name is the text before the first colon, and the value is
// what follows the ": ".
struct Field {
    std::string name, value;
};

// Splits the output on newlines and starts a new block at each empty line. For "a: 1\nb: 2\n\nc:
// 3\n" it gives [[a, b], [c]]: the final newline moves start to the end and adds no empty block.
// The line is split at its first colon, so a finding value keeps its own later colons. A line with
// no colon is all name and has an empty value. "name:" and "name: " both give the value "".
std::vector<std::vector<Field>> blocks_of(const std::string& text) {
    std::vector<std::vector<Field>> blocks(1);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            blocks.emplace_back();
            continue;
        }
        const std::size_t colon = line.find(':');
        const std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
        blocks.back().push_back({line.substr(0, colon), value.empty() ? value : value.substr(1)});
    }
    // Without this, empty output would count as one empty block instead of none, and the "no song
    // was read" cases expect zero blocks.
    if (text.empty()) blocks.clear();
    return blocks;
}

// Returns the first field with this name, so for "finding" only the first finding is seen. A
// missing field gives a text that names the field, so the failed comparison shows what was absent.
std::string value_of(const std::vector<Field>& block, const std::string& name) {
    for (const Field& field : block)
        if (field.name == name) return field.value;
    return "(no field " + name + ")";
}

// rfind(prefix, 0) == 0 is a prefix test: a format such as "MOD (M.K.)" selects the protracker
// count, and anything else selects the compact count.
std::string findings_field(const std::vector<Field>& block) {
    return value_of(block, "format").rfind("MOD", 0) == 0 ? "protracker findings" : "compact findings";
}

// The fields in their order, then as many findings as the count says.
void expect_well_formed(const std::vector<Field>& block) {
    // Checked first, because the loops below index block[i] up to the fixed field count.
    ASSERT_GE(block.size(), field_names.size());
    // The last fixed name is left out here, because it depends on the format and is checked on the
    // next line.
    for (std::size_t i = 0; i + 1 < field_names.size(); ++i) EXPECT_EQ(block[i].name, field_names[i]);
    EXPECT_EQ(block[field_names.size() - 1].name, findings_field(block));
    const std::string count = value_of(block, findings_field(block));
    // The count must be all digits before stoul reads it, so a malformed value fails with the text
    // shown.
    ASSERT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count;
    // The block holds the 15 fixed fields plus one "finding" line per counted finding. A count of
    // 2 means 17 lines.
    EXPECT_EQ(block.size(), field_names.size() + std::stoul(count));
    for (std::size_t i = field_names.size(); i < block.size(); ++i) EXPECT_EQ(block[i].name, "finding");
}

// Renders the song to standard output and counts frames as 4 bytes each (two 16-bit samples) after
// a 44-byte header. For example, 529244 bytes give (529244 − 44) / 4 = 132300 frames.
std::int64_t render_frames(const std::string& song, const char* replay) {
    const ProcessResult render =
        run_process({bin_dir + "/xmrender", "--song", song, "--replay", replay, "-"}, 60);
    EXPECT_EQ(render.exit_code, 0) << render.standard_error;
    return (static_cast<std::int64_t>(render.standard_output.size()) - 44) / 4;
}

// 50 order positions of one row at speed 3: 3 s. A note delay (EDx), which
// compact ignores, on the first row.
std::vector<std::uint8_t> three_second_song() {
    // Speed 3 on 50 one-row positions is 150 ticks. The expected 132300 frames are 3 × 44100.
    XmSong song = xm_song_basic(2);
    song.speed = 3;
    song.patterns = {xm_pattern(1), xm_pattern(1)};
    // Effect E with parameter D1 is EDx, a note delay of 1, on the first row of pattern 0 and the
    // first channel.
    xm_cell(song, 0, 0, 0) = {49, 1, 0, 0xE, 0xD1};
    xm_cell(song, 1, 0, 0) = {56, 1, 0, 0, 0};
    song.orders.clear();
    // The orders alternate between patterns 0 and 1. That puts pattern 0, and so its note delay,
    // at 25 of the 50 positions: the "25 cells" finding below.
    for (int i = 0; i < 50; ++i) song.orders.push_back(static_cast<std::uint8_t>(i % 2));
    // A short looped waveform, so each note keeps sounding instead of ending after eight samples.
    song.instruments[0].samples[0] = xm_sample_8bit({0, 90, 127, 90, 0, -90, -127, -90}, XM_LOOP_FORWARD, 0, 8);
    return xm_write(song);
}

// A pattern of 256 rows of 496 ticks at 32 BPM: hours before it goes back.
std::vector<std::uint8_t> endless_song() {
    // Each row of pattern 1 carries EEF, a pattern delay that plays the row 16 times: 16 × 31 =
    // 496 ticks. At 32 BPM a tick lasts 2.5 / 32 = 0.078125 s, so a row takes 38.75 s and the 256
    // rows take 9920 s. That is far beyond the 30-minute limit the length field reports.
    XmSong song = xm_song_basic(2);
    song.name = "endless";
    song.speed = 31;
    song.bpm = 32;
    song.patterns = {xm_pattern(1), xm_pattern(256)};
    // Pattern 0 plays first, so the song starts normally before it reaches the long pattern.
    song.orders = {0, 1};
    for (int row = 0; row < 256; ++row) xm_cell(song, 1, row, 1) = {0, 0, 0, 0xE, 0xEF};
    return xm_write(song);
}

}  // namespace

// The whole text is compared exactly, so any change to a field's name, its order or its number
// format in either program fails here.
TEST(InfoEndToEnd, ARealSongsBlockIsTheSameFromBothPrograms) {
    const std::string song = corpus_dir + "/vor--mph.xm";
    const std::string expected = "file: " + song +
                                 "\n"
                                 "format: XM\n"
                                 "name: VoR Theme\n"
                                 "tracker: MilkyTracker\n"
                                 "channels: 8\n"
                                 "orders: 14\n"
                                 "restart: 0\n"
                                 "patterns: 9\n"
                                 "instruments: 7\n"
                                 "samples: 6\n"
                                 "replay: tracker\n"
                                 "length: 1:37.920\n"
                                 "frames: 4318272\n"
                                 "cut short: no\n"
                                 "compact findings: 2\n"
                                 "finding: ignored effect EDx (note delay): 1 cell, first at order 8, row 77, track 3\n"
                                 "finding: effect Kxx (key off) at a tick above 0, keyed off on the row instead: 168 "
                                 "cells, first at order 1, row 25, track 3\n";
    // Same song, same expected text: the two programs must share one implementation of the block.
    for (const char* program : program_names) {
        SCOPED_TRACE(program);
        const ProcessResult result = run_info(program, {song});
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.standard_output, expected);
        EXPECT_EQ(result.standard_error, "");
    }
    // The frames are where the render of the whole song ends.
    EXPECT_EQ(render_frames(song, "tracker"), 4318272);
}

// A folder's songs, XM and MOD, in name order, one block each, a blank line
// between, each under its format's replay; the same files named one by one
// give xmrender the same text.
TEST(InfoEndToEnd, AFolderGivesABlockPerSongInNameOrder) {
    // The expected list joins the XM and MOD corpus files and sorts the full paths. They all share
    // corpus_dir, so this is name order.
    std::vector<std::string> songs = corpus_songs();
    const std::vector<std::string> mods = corpus_mods();
    songs.insert(songs.end(), mods.begin(), mods.end());
    std::sort(songs.begin(), songs.end());
    const ProcessResult folder = run_info("quillamoro", {corpus_dir});
    EXPECT_EQ(folder.exit_code, 0) << folder.standard_error;
    EXPECT_EQ(folder.standard_error, "");
    const std::vector<std::vector<Field>> blocks = blocks_of(folder.standard_output);
    // Asserted before the loop, because blocks[i] and songs[i] are both indexed by i.
    ASSERT_EQ(blocks.size(), songs.size()) << folder.standard_output;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(songs[i]);
        expect_well_formed(blocks[i]);
        // The size check keeps compare from starting past the start of a name shorter than four
        // characters.
        const bool mod = songs[i].size() > 4 && songs[i].compare(songs[i].size() - 4, 4, ".mod") == 0;
        EXPECT_EQ(value_of(blocks[i], "file"), songs[i]);
        // A MOD's format starts with "MOD (" and carries its signature in the parentheses; an XM's
        // is "XM" alone.
        EXPECT_EQ(value_of(blocks[i], "format").rfind(mod ? "MOD (" : "XM", 0), 0u);
        EXPECT_EQ(value_of(blocks[i], "replay"), mod ? "protracker" : "tracker");
    }
    // The same sorted paths, named one by one to xmrender, must give the very same text, blank
    // lines included.
    const ProcessResult files = run_info("xmrender", songs);
    EXPECT_EQ(files.exit_code, 0);
    EXPECT_EQ(files.standard_output, folder.standard_output);
}

TEST(InfoEndToEnd, LengthFramesAndFindingsFollowTheReplay) {
    TempDir dir;
    const std::string song = dir.file("three.xm");
    const std::string endless = dir.file("endless.xm");
    write_file_bytes(song, three_second_song());
    write_file_bytes(endless, endless_song());
    // Each case lists the arguments and the replay, length and frames expected. The endless cases
    // put "--replay" after the song, to show that option order does not matter.
    const struct {
        std::vector<std::string> arguments;
        const char* replay;
        std::string length, frames;
    } cases[] = {
        {{song}, "tracker", "0:03.000", "132300"},
        {{"--replay", "compact", song}, "compact", "0:03.000", "132300"},
        {{endless}, "tracker", "none within 30 minutes", "none"},
        {{endless, "--replay", "compact"}, "compact", "none within 30 minutes", "none"},
    };
    for (const char* program : program_names) {
        for (const auto& c : cases) {
            // The trace names the program, the first argument and the replay, so a failure points
            // to its case.
            SCOPED_TRACE(std::string(program) + " " + c.arguments[0] + " " + c.replay);
            const ProcessResult result = run_info(program, c.arguments);
            EXPECT_EQ(result.exit_code, 0) << result.standard_error;
            const std::vector<std::vector<Field>> blocks = blocks_of(result.standard_output);
            ASSERT_EQ(blocks.size(), 1u);
            expect_well_formed(blocks[0]);
            EXPECT_EQ(value_of(blocks[0], "replay"), c.replay);
            EXPECT_EQ(value_of(blocks[0], "length"), c.length);
            // The counted field stays "compact findings" for an XM under either replay. The
            // endless song has no note delay, so its count is 0.
            EXPECT_EQ(value_of(blocks[0], "frames"), c.frames);
            // The compact findings whatever the replay: the note delay.
            EXPECT_EQ(value_of(blocks[0], "compact findings"), c.arguments[0] == endless ? "0" : "1");
        }
    }
    // Both renders of the three-second song end at 3 × 44100 frames, matching the frames field.
    // Compact ignoring EDx does not change the length.
    EXPECT_EQ(render_frames(song, "tracker"), 132300);
    EXPECT_EQ(render_frames(song, "compact"), 132300);
    // at(0) throws if there is no block, instead of reading past an empty vector.
    const std::vector<Field> block = blocks_of(run_info("xmrender", {song}).standard_output).at(0);
    // The song was written without a name, so the field is empty.
    EXPECT_EQ(value_of(block, "name"), "");
    EXPECT_EQ(value_of(block, "tracker"), "quillamoro xm_writer");
    // Twenty-five cells, one for each position of pattern 0. The track is counted from 1, while
    // xm_cell used channel 0.
    EXPECT_EQ(value_of(block, "finding"),
              "ignored effect EDx (note delay): 25 cells, first at order 0, row 0, track 1");
    // blocks_of reads "name:" and "name: " both as an empty value, so the raw text is searched for
    // a line that is the field name with nothing after the colon.
    EXPECT_NE(run_info("xmrender", {song}).standard_output.find("\nname:\n"), std::string::npos)
        << "an empty name is the field's name alone";
}

// A MOD's block: its format with the signature, the protracker replay, and
// protracker's findings (EFx it ignores); a replay forced on a song of the
// other format skips it with the loader's reason.
TEST(InfoEndToEnd, AModsBlockSaysItsFormatAndProtrackersFindings) {
    TempDir dir;
    ModSong four = mod_song_basic(4);
    // A note on the first channel, so that each written MOD has at least one note.
    mod_cell(four, 0, 0, 0) = {mod_note_period(13), 1, 0, 0};
    // Two EFx cells on rows 8 and 9 of channel 1 give the expected finding: 2 cells, first at row
    // 8, track 2 (tracks are counted from 1).
    mod_cell(four, 0, 8, 1) = {0, 0, 0xE, 0xF3};  // invert loop
    mod_cell(four, 0, 9, 1) = {0, 0, 0xE, 0xF3};
    ModSong eight = mod_song_basic(8);
    mod_cell(eight, 0, 0, 7) = {mod_note_period(20), 1, 0, 0};
    // With no signature written, the expected format is "MOD (15 samples)".
    ModSong old = mod_song_basic(4);
    old.signature = "";
    mod_cell(old, 0, 0, 2) = {mod_note_period(1), 1, 0, 0};
    const std::string four_path = dir.file("four.mod"), eight_path = dir.file("eight.mod"), old_path = dir.file("old.mod");
    write_file_bytes(four_path, mod_write(four));
    write_file_bytes(eight_path, mod_write(eight));
    write_file_bytes(old_path, mod_write(old));
    const std::string xm_path = corpus_dir + "/vor--mph.xm";
    // What the loader says of a song and a replay that do not go together.
    const auto refusal = [](const std::string& path, Replay replay) {
        // Loads through the library with the given replay to get the loader's own message. So the
        // expected standard error follows the loader's wording instead of repeating it.
        const std::vector<std::uint8_t> bytes = read_file_bytes(path);
        const SongLoad load = song_load_memory(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                               "'" + path + "'", replay, replay_tick_handler(replay));
        EXPECT_EQ(load.module, nullptr);
        EXPECT_EQ(load.status, SongLoadStatus::wrong_replay);
        module_release(load.module);
        return "skipping: " + load.message + "\n";
    };
    // An empty format marks a case whose only song is skipped. It then expects status 2, no block,
    // and the refusal line.
    const struct {
        std::vector<std::string> arguments;
        std::string format, channels, findings;  // "" when skipped
        std::string errors;                      // after each line's program name
    } cases[] = {
        {{four_path}, "MOD (M.K.)", "4", "1", ""},
        {{"--replay", "protracker", four_path}, "MOD (M.K.)", "4", "1", ""},
        {{eight_path}, "MOD (8CHN)", "8", "0", ""},
        {{old_path}, "MOD (15 samples)", "4", "0", ""},
        {{"--replay", "tracker", four_path}, "", "", "", refusal(four_path, Replay::tracker)},
        {{"--replay", "compact", eight_path}, "", "", "", refusal(eight_path, Replay::compact)},
        {{"--replay", "protracker", xm_path}, "", "", "", refusal(xm_path, Replay::protracker)},
    };
    for (const char* program : program_names) {
        for (const auto& c : cases) {
            // The trace shows the first and last arguments, since "--replay" comes before the song
            // in some cases.
            SCOPED_TRACE(std::string(program) + " " + c.arguments[0] + " " + c.arguments.back());
            const ProcessResult result = run_info(program, c.arguments);
            std::string errors = c.errors;
            // These cases have at most one error line, so only its start gets the program name.
            if (!errors.empty()) errors.insert(0, std::string(program) + ": ");
            EXPECT_EQ(result.standard_error, errors);
            const std::vector<std::vector<Field>> blocks = blocks_of(result.standard_output);
            if (c.format.empty()) {
                EXPECT_EQ(result.exit_code, 2);
                EXPECT_TRUE(blocks.empty());
                continue;
            }
            EXPECT_EQ(result.exit_code, 0);
            ASSERT_EQ(blocks.size(), 1u);
            expect_well_formed(blocks[0]);
            EXPECT_EQ(value_of(blocks[0], "format"), c.format);
            EXPECT_EQ(value_of(blocks[0], "channels"), c.channels);
            // Every MOD that is read plays under protracker, including the cases with no
            // "--replay" at all.
            EXPECT_EQ(value_of(blocks[0], "replay"), "protracker");
            EXPECT_EQ(value_of(blocks[0], "protracker findings"), c.findings);
            // Only the four-channel song holds EFx cells, so only its block has a finding to
            // check.
            if (c.findings == "1") {
                EXPECT_EQ(value_of(blocks[0], "finding"),
                          "ignored effect EFx (invert loop): 2 cells, first at order 0, row 8, track 2");
            }
        }
    }
}

// Status 0 when every song was read (a file cut short is read), 1 when some
// were skipped, 2 when none could be; a line on standard error for each.
TEST(InfoEndToEnd, SkippedSongsAndExitStatuses) {
    TempDir dir;
    const std::vector<std::uint8_t> whole = read_file_bytes(corpus_dir + "/vor--mph.xm");
    const std::string cut = dir.file("cut.xm");
    // The first 2000 bytes of a corpus song: it loads, and the rest plays as silence, as its
    // cut-short field says.
    write_file_bytes(cut, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 2000));
    const std::string text = dir.file("notes.xm");
    // 400 'x' bytes, which load as neither XM nor MOD.
    write_file_bytes(text, std::vector<std::uint8_t>(400, 'x'));
    // This path is never written, so it gives the unreadable-file message.
    const std::string missing = dir.file("missing.xm");
    const std::string not_a_song = "skipping: '" + text + "' is not a song (neither XM nor MOD)\n";
    const std::string not_there = "skipping: cannot read '" + missing + "': no such file\n";
    // Each case lists the songs, the status, the number of blocks and the error lines in argument
    // order. {cut, text, cut} gives two blocks and status 1 from the one skipped file.
    const struct {
        std::vector<std::string> songs;
        int status;
        std::size_t blocks;
        std::string errors;  // after each line's program name
    } cases[] = {
        {{cut}, 0, 1, ""},
        {{cut, text, cut}, 1, 2, not_a_song},
        {{missing, cut, text}, 1, 1, not_there + not_a_song},
        {{text, missing}, 2, 0, not_a_song + not_there},
    };
    for (const char* program : program_names) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program) + ", " + std::to_string(c.songs.size()) + " songs, status " +
                         std::to_string(c.status));
            const ProcessResult result = run_info(program, c.songs);
            EXPECT_EQ(result.exit_code, c.status);
            std::string errors = c.errors;
            // Puts "<program>: " before each line. For "A\nB\n", the first insert goes at 0; then
            // find returns the first newline, and +1 is the start of B. The next find returns the
            // last newline, and +1 equals the size, which ends the loop. Empty text is left empty.
            for (std::size_t at = 0; at < errors.size(); at = errors.find('\n', at) + 1)
                errors.insert(at, std::string(program) + ": ");
            EXPECT_EQ(result.standard_error, errors);
            const std::vector<std::vector<Field>> blocks = blocks_of(result.standard_output);
            ASSERT_EQ(blocks.size(), c.blocks);
            for (const std::vector<Field>& block : blocks) {
                expect_well_formed(block);
                // Every block must be the cut file, since the other inputs are all skipped.
                EXPECT_EQ(value_of(block, "file"), cut);
                // 2000 bytes are read, so the break falls inside pattern 2. Everything after that
                // point is listed as missing.
                EXPECT_EQ(value_of(block, "cut short"),
                          "at byte 2000, inside pattern 2: at least 2615 bytes are missing and play as silence: the "
                          "rest of pattern 2, patterns 3 to 8, instruments 1 to 7");
            }
        }
    }
}

// quillamoro walks folders and reads playlists; a folder or playlist that
// gives nothing is a warning, and counts as something skipped.
TEST(InfoEndToEnd, QuillamoroListsFoldersAndPlaylists) {
    TempDir dir;
    // The path is taken before the folder exists, and is created on the next line.
    const std::string song = dir.file("songs/a.xm");
    std::filesystem::create_directories(dir.file("songs"));
    std::filesystem::create_directories(dir.file("empty"));
    write_file_bytes(song, three_second_song());
    // Playlist entries are read relative to the playlist's folder: "songs/a.xm" resolves to the
    // same file as the folder walk, and "missing.xm" resolves to one that was never written.
    const std::string list_text = "#EXTM3U\nsongs/a.xm\nmissing.xm\n";
    write_file_bytes(dir.file("list.m3u"), std::vector<std::uint8_t>(list_text.begin(), list_text.end()));
    // In the first case the song appears twice, once from the folder and once from the playlist,
    // so the same file is not merged. The missing playlist entry alone makes the status 1.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> files;
        std::string errors;
    } cases[] = {
        {{dir.file("songs"), "--playlist", dir.file("list.m3u")}, 1, {song, dir.file("songs/a.xm")},
         "quillamoro: skipping: cannot read '" + dir.file("missing.xm") + "': no such file\n"},
        {{dir.file("empty"), song}, 1, {song}, "quillamoro: warning: no songs in '" + dir.file("empty") + "'\n"},
        {{dir.file("empty")}, 2, {}, "quillamoro: warning: no songs in '" + dir.file("empty") + "'\n"},
        {{"--playlist", dir.file("none.m3u")}, 2, {},
         "quillamoro: warning: cannot read playlist '" + dir.file("none.m3u") + "': no such file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const ProcessResult result = run_info("quillamoro", c.arguments);
        EXPECT_EQ(result.exit_code, c.status);
        EXPECT_EQ(result.standard_error, c.errors);
        std::vector<std::string> files;
        for (const std::vector<Field>& block : blocks_of(result.standard_output))
            files.push_back(value_of(block, "file"));
        // The files are compared as a list, so their order and their repeats both count.
        EXPECT_EQ(files, c.files);
    }
    // xmrender takes files alone: a folder is a song it cannot load.
    const ProcessResult folder = run_info("xmrender", {dir.file("songs")});
    EXPECT_EQ(folder.exit_code, 2);
    EXPECT_EQ(folder.standard_error,
              "xmrender: skipping: '" + dir.file("songs") + "' is a directory, not a song file\n");
}

TEST(InfoEndToEnd, UsageErrors) {
    // Each case must fail before any block is printed: status 2, empty output, and the reason
    // followed by a line pointing to --help.
    const struct {
        const char* program;
        std::vector<std::string> arguments;
        std::string reason;
    } cases[] = {
        {"quillamoro", {}, "--info needs a song, folder or playlist"},
        {"quillamoro", {"--shuffle", "a.xm"}, "--info plays nothing: --shuffle cannot go with it"},
        {"xmrender", {}, "--info needs a song"},
        {"xmrender", {"--replay", "ft2", "a.xm"}, "--replay wants compact, tracker or protracker, not 'ft2'"},
        {"xmrender", {"--stereo", "50", "a.xm"}, "--info takes only songs and --replay, no other option"},
        {"quillamoro", {"a.mod", "--stereo", "0"}, "--info plays nothing: --stereo cannot go with it"},
        {"xmrender", {"--seconds", "1", "a.xm"}, "--info takes only songs and --replay, no other option"},
        {"xmrender", {"--song", "a.xm", "b.xm"}, "--info takes only songs and --replay, no other option"},
        {"xmrender", {"--check", "a.xm", "b.xm"}, "--info takes only songs and --replay, no other option"},
        {"xmrender", {"a.xm", "--info"}, "--info given more than once"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = run_info(c.program, c.arguments);
        EXPECT_EQ(result.exit_code, 2) << c.reason;
        EXPECT_EQ(result.standard_output, "");
        EXPECT_EQ(result.standard_error,
                  std::string(c.program) + ": " + c.reason + "\nTry '" + c.program + " --help'.\n");
    }
}
