// Songs named by the user: read whole, loaded through the memory file, and
// when that fails, one line that names the file and says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/embedded_module.h"
#include "module/module.h"
#include "module/song_file.h"
#include "platform/file_reader.h"
#include "platform/host.h"
#include "sequencer/channel.h"
#include "stream/stream.h"
#include "tests/support/corpus.h"
#include "tests/support/files.h"
#include "tests/support/memory_stream.h"
#include "xm_writer/xm_writer.h"

namespace {

namespace fs = std::filesystem;

// What the file-reader seam does to the file once it is open and measured.
std::uintmax_t size_after_measure;
// The reader seam passes only the path, so the size to cut or grow the file to comes from
// `size_after_measure`, which is set before each load.
void resize_after_measure(const char* path) { fs::resize_file(path, size_after_measure); }

// Loads as the program does: for a replay, with that replay's tick handler.
SongLoad load_file(const std::string& path) {
    // Every file load here uses the tracker replay and its tick handler, so a song that this
    // replay refuses comes back with a refusal status rather than a module.
    return song_load_file(path.c_str(), Replay::tracker, replay_tick_handler(Replay::tracker));
}
// The name goes into messages as given. File loads quote the path, so a caller comparing against a
// file load must pass the name already wrapped in quotes.
SongLoad load_memory(const std::uint8_t* bytes, std::int32_t size, const std::string& name, Replay replay) {
    return song_load_memory(bytes, size, name, replay, replay_tick_handler(replay));
}

// The whole song, written anew: emptied first and then written in pieces, as
// a tracker or `cat song > file` saves it.
void rewrite_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // There is no O_CREAT, so the file must already exist; if the open fails, this rewrite is
    // skipped. O_TRUNC empties the file at once, so a reader running alongside can find it empty
    // or only partly written.
    const int descriptor = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (descriptor < 0) return;
    // Writing in 128 KiB pieces leaves the file partly written between calls. A 2 MB song takes
    // more than fifteen writes, each a moment in which a load can start on a short file.
    constexpr std::size_t piece = 128 * 1024;
    for (std::size_t done = 0; done < bytes.size();) {
        // The piece size is the smaller of what is left and the piece. For 300,000 bytes the
        // writes ask for 131,072, then 131,072, then 37,856.
        const std::size_t want = bytes.size() - done < piece ? bytes.size() - done : piece;
        // A short write only advances `done` by what was written. An error or a zero count ends
        // the loop and leaves the file short.
        const ssize_t count = write(descriptor, bytes.data() + done, want);
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    close(descriptor);
}

}  // namespace

// Every corpus song is loaded from its file and compared with the same bytes loaded through the
// memory stream: lengths, pattern slots, instruments, and the sample data byte for byte.
TEST(SongFile, LoadsWhatTheMemoryStreamLoads) {
    const std::vector<std::string> songs = corpus_songs();
    ASSERT_FALSE(songs.empty());
    for (const std::string& path : songs) {
        SongLoad load = load_file(path);
        ASSERT_NE(load.module, nullptr) << path << ": " << load.message;
        EXPECT_EQ(load.status, SongLoadStatus::loaded);
        EXPECT_EQ(load.message, "");
        Module* reference = memory_stream_load(read_file_bytes(path.c_str()));
        ASSERT_NE(reference, nullptr) << path;
        EXPECT_EQ(load.module->song_length, reference->song_length) << path;
        EXPECT_EQ(load.module->pattern_slots, reference->pattern_slots) << path;
        EXPECT_EQ(load.module->instrument_count, reference->instrument_count) << path;
        for (int i = 0; i < reference->instrument_count; ++i) {
            const Instrument& a = load.module->instruments[i];
            const Instrument& b = reference->instruments[i];
            ASSERT_EQ(a.sample_count, b.sample_count) << path;
            for (int j = 0; j < a.sample_count; ++j) {
                ASSERT_EQ(a.samples[j]->length, b.samples[j]->length) << path;
                if (a.samples[j]->length > 0) {
                    // The comparison covers `length * 2` bytes, that is, two bytes for each sample
                    // point that `length` counts.
                    EXPECT_EQ(std::memcmp(a.samples[j]->data, b.samples[j]->data, a.samples[j]->length * 2u), 0)
                        << path << " instrument " << i << " sample " << j;
                }
            }
        }
        // Both modules are released on each pass, so a long corpus does not hold every song at
        // once.
        module_release(load.module);
        module_release(reference);
    }
}

// One file is written for each way a load can fail. Each case expects no module, the right status,
// and the whole message with the path.
TEST(SongFile, FailuresNameTheFileAndTheReason) {
    TempDir dir;
    std::vector<std::uint8_t> song = xm_write(xm_song_basic());
    write_file_bytes(dir.file("empty.xm"), {});
    write_file_bytes(dir.file("garbage.xm"), std::vector<std::uint8_t>(3000, 0x5A));
    // These are the first 200 bytes of a valid song, fewer than the 336 the header takes, so the
    // message gives both numbers.
    write_file_bytes(dir.file("cut.xm"), std::vector<std::uint8_t>(song.begin(), song.begin() + 200));
    // Forty tracks is above the 1 to 32 range the message states.
    XmSong wide = xm_song_basic(40);
    write_file_bytes(dir.file("wide.xm"), xm_write(wide));
    XmSong no_orders = xm_song_basic();
    // A song length of zero leaves the song with no order positions.
    no_orders.song_length_field = 0;
    write_file_bytes(dir.file("no_orders.xm"), xm_write(no_orders));
    // A link to a file that does not exist is reported like the missing file itself.
    fs::create_symlink(dir.file("nowhere.xm"), dir.file("dangling.xm"));
    // Over 2 GiB without using the disk: a sparse file.
    { std::ofstream(dir.file("huge.xm")); }
    // 1 << 31 is 2,147,483,648, one more than 2,147,483,647, the largest size a song file may
    // have; resizing makes it sparse, so no disk space is used.
    fs::resize_file(dir.file("huge.xm"), std::uintmax_t{1} << 31);

    struct Case {
        std::string path;
        SongLoadStatus status;
        std::string message;
    };
    const std::string d = dir.path.string();
    // "empty.xm/x.xm" goes through a regular file as if it were a folder. It too is expected to be
    // reported as "no such file".
    const Case cases[] = {
        {d + "/missing.xm", SongLoadStatus::missing, "cannot read '" + d + "/missing.xm': no such file"},
        {d + "/dangling.xm", SongLoadStatus::missing, "cannot read '" + d + "/dangling.xm': no such file"},
        {d + "/empty.xm/x.xm", SongLoadStatus::missing, "cannot read '" + d + "/empty.xm/x.xm': no such file"},
        {d, SongLoadStatus::not_regular_file, "'" + d + "' is a directory, not a song file"},
        {"/dev/null", SongLoadStatus::not_regular_file, "'/dev/null' is not a regular file"},
        {d + "/huge.xm", SongLoadStatus::too_large,
         "'" + d + "/huge.xm' is too large: 2147483648 bytes, a song file holds at most 2147483647"},
        {d + "/empty.xm", SongLoadStatus::not_xm, "'" + d + "/empty.xm' is not a song (neither XM nor MOD)"},
        {d + "/garbage.xm", SongLoadStatus::not_xm, "'" + d + "/garbage.xm' is not a song (neither XM nor MOD)"},
        {d + "/cut.xm", SongLoadStatus::cut_short,
         "'" + d + "/cut.xm' is cut short: 200 bytes, the XM header alone takes 336"},
        {d + "/wide.xm", SongLoadStatus::unsupported,
         "'" + d + "/wide.xm' cannot be played: it has 40 tracks, this player plays 1 to 32"},
        {d + "/no_orders.xm", SongLoadStatus::unsupported,
         "'" + d + "/no_orders.xm' cannot be played: it has no order positions"},
    };
    for (const Case& c : cases) {
        SongLoad load = load_file(c.path);
        EXPECT_EQ(load.module, nullptr) << c.path;
        EXPECT_EQ(load.status, c.status) << c.path;
        EXPECT_EQ(load.message, c.message);
    }
}

TEST(SongFile, UnreadableFileSaysWhatTheSystemSaid) {
    // Permissions cannot lock root out of the file, so the refusal could not happen and the test
    // is skipped.
    if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions; xmrender's test runs it as nobody";
    TempDir dir;
    write_file_bytes(dir.file("locked.xm"), xm_write(xm_song_basic()));
    // With no permissions the open fails, and the message carries the system's text for that
    // error.
    fs::permissions(dir.file("locked.xm"), fs::perms::none);
    SongLoad load = load_file(dir.file("locked.xm"));
    EXPECT_EQ(load.status, SongLoadStatus::unreadable);
    EXPECT_EQ(load.message, "cannot read '" + dir.file("locked.xm") + "': Permission denied");
}

TEST(SongFile, OutOfMemoryIsNotABadFile) {
    TempDir dir;
    write_file_bytes(dir.file("song.xm"), xm_write(xm_song_basic()));
    // The first allocation is the file's bytes; later ones are the loader's.
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "'" + string.
    std::string quoted_name = "'";
    quoted_name.append(dir.file("song.xm")).append("'");
    // Allowing 0 allocations fails the buffer for the file's bytes; allowing 1, 2 or 4 fails
    // allocations inside the loader. Each must be reported as out of memory, never as a bad file.
    for (int allowed : {0, 1, 2, 4}) {
        heap_fail_after(allowed);
        SongLoad load = load_file(dir.file("song.xm"));
        // The limit is lifted straight after the load, before any expectation runs.
        heap_fail_after(-1);
        EXPECT_EQ(load.module, nullptr) << allowed;
        EXPECT_EQ(load.status, SongLoadStatus::out_of_memory) << allowed;
        // `rfind` from position 0 returns 0 only when the message begins with the prefix.
        EXPECT_EQ(load.message.rfind("out of memory ", 0), 0u) << load.message;
        EXPECT_NE(load.message.find(quoted_name), std::string::npos) << load.message;
    }
    // Once the limit is lifted, the same file loads, so the failures above came from the limit and
    // not from the file.
    SongLoad load = load_file(dir.file("song.xm"));
    EXPECT_NE(load.module, nullptr) << load.message;
    module_release(load.module);
}

// A file cut (or lengthened) between being measured and being read loads as
// the bytes that were there to read: as the same bytes from memory do.
TEST(SongFile, AFileThatChangesSizeWhileItIsReadLoadsAsFarAsItWent) {
    TempDir dir;
    const std::string path = dir.file("song.xm");
    const std::vector<std::uint8_t> song = read_file_bytes(QUILL_CORPUS_DIR "/gemdropx--2force.xm");
    ASSERT_GT(song.size(), 100000u);
    const std::string name = "'" + path + "'";
    // The sizes cover an empty file, a cut inside the header, exactly the header's 336 bytes, cuts
    // through the song, and a file grown 4,096 bytes past its measured size.
    const std::uintmax_t sizes[] = {0, 10, 200, 336, 5000, song.size() / 2, song.size() - 1, song.size() + 4096};
    for (const std::uintmax_t size : sizes) {
        // The file is written whole again on each pass, because the previous pass resized it.
        write_file_bytes(path, song);
        size_after_measure = size;
        file_read_after_measure(resize_after_measure);
        SongLoad load = load_file(path);
        // The seam is removed before the assertions, so a failed assertion cannot leave it in
        // place for later loads.
        file_read_after_measure(nullptr);
        // If the size is not the one asked for, `resize_after_measure` never ran and the
        // comparison below would prove nothing.
        ASSERT_EQ(fs::file_size(path), size) << "the seam did not run";

        // `kept` is the smaller of the new size and the song's size. Size 10 keeps 10 bytes; the
        // song's size plus 4,096 keeps the whole song, since bytes added after measuring are not
        // part of the load.
        const std::size_t kept = size < song.size() ? size : song.size();
        std::vector<std::uint8_t> expected_bytes(song.begin(), song.begin() + static_cast<std::ptrdiff_t>(kept));
        // The name is quoted here so that the memory load's messages match the file load's
        // messages.
        SongLoad expected = load_memory(expected_bytes.data(), static_cast<std::int32_t>(kept), name, Replay::tracker);
        EXPECT_EQ(load.status, expected.status) << size;
        EXPECT_EQ(load.message, expected.message) << size;
        ASSERT_EQ(load.module != nullptr, expected.module != nullptr) << size;
        if (load.module) {
            EXPECT_EQ(load.module->pattern_slots, expected.module->pattern_slots) << size;
            EXPECT_EQ(load.module->instrument_count, expected.module->instrument_count) << size;
            for (int i = 0; i < expected.module->instrument_count; ++i) {
                const Instrument& a = load.module->instruments[i];
                const Instrument& b = expected.module->instruments[i];
                ASSERT_EQ(a.sample_count, b.sample_count) << size;
                for (int j = 0; j < a.sample_count; ++j) {
                    ASSERT_EQ(a.samples[j]->length, b.samples[j]->length) << size;
                    if (a.samples[j]->length > 0) {
                        EXPECT_EQ(std::memcmp(a.samples[j]->data, b.samples[j]->data, a.samples[j]->length * 2u), 0)
                            << size << ": instrument " << i << " sample " << j;
                    }
                }
            }
        }
        module_release(load.module);
        module_release(expected.module);
    }
}

// A song saved over again and again (emptied, then written anew) while it is
// loaded again and again: every load is a song or a clean refusal, and no
// load faults on bytes that went away while it read them.
TEST(SongFile, LoadsCleanlyWhileTheFileIsRewritten) {
    TempDir dir;
    const std::string path = dir.file("song.xm");
    const std::vector<std::uint8_t> song = read_file_bytes(QUILL_CORPUS_DIR "/fb-music-high--frozen-mainzik-2p.xm");
    // A song over 2 MB takes many 128 KiB writes to save, which widens the window in which a load
    // meets a partly written file.
    ASSERT_GT(song.size(), 2000000u);
    write_file_bytes(path, song);

    std::atomic<bool> stop{false};
    // The saver thread captures `path` and `song` by reference, so it must be joined before they
    // go out of scope.
    std::thread saver([&] {
        // A pause with the file whole, so that most loads start on the whole
        // song and the next save cuts it under them.
        while (!stop.load()) {
            rewrite_file(path, song);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int loads = 0;
    int refused = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        SongLoad load = load_file(path);
        ++loads;
        // Only a loaded song, an empty-looking file or a cut header are accepted. A file cut
        // inside its patterns or samples still loads as far as it went, as the test above shows,
        // so any other status is a failure.
        switch (load.status) {
        case SongLoadStatus::loaded:
            EXPECT_EQ(load.message, "");
            break;
        case SongLoadStatus::not_xm:    // caught empty or nearly
        case SongLoadStatus::cut_short:  // caught inside the header
            EXPECT_NE(load.message, "");
            ++refused;
            break;
        default:
            ADD_FAILURE() << "load " << loads << ": " << load.message;
        }
        module_release(load.module);
    }
    // The thread is stopped and joined before the counts are checked, so the file is no longer
    // being rewritten.
    stop.store(true);
    saver.join();
    // At least ten loads in three seconds shows that the loop did not stall behind the saver.
    EXPECT_GE(loads, 10);
    std::printf("%d loads while the file was rewritten, %d of them refused\n", loads, refused);
}

TEST(SongFile, TheEmbeddedSongLoadsFromMemoryUnderItsName) {
    SongLoad load = load_memory(embedded_module, embedded_module_size, "the embedded song", Replay::compact);
    ASSERT_NE(load.module, nullptr) << load.message;
    module_release(load.module);
    // Four hundred zero bytes are not a song of either format. The message uses the name unquoted,
    // exactly as it was given.
    const std::uint8_t noise[400] = {};
    load = load_memory(noise, sizeof noise, "the embedded song", Replay::compact);
    EXPECT_EQ(load.message, "the embedded song is not a song (neither XM nor MOD)");
}

TEST(MemoryFile, ServesTheBytesItIsGivenFromTheStart) {
    const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
    MemoryFile file{};
    memfile_use(&file, embedded_module, embedded_module_size);
    // A seek on the old bytes comes just before `memfile_use` is given new bytes. The open below
    // must still start at the first of the new bytes.
    memfile_seek(&file, 100, STREAM_SEEK_SET);
    memfile_use(&file, bytes, 5);
    void* handle = memfile_open(&file, 0);
    ASSERT_NE(handle, nullptr);
    std::uint8_t got[8] = {};
    // A read of 8 from 5 bytes returns only the 5 there are.
    EXPECT_EQ(memfile_read(got, 8, handle), 5);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[4], 5);
    // A seek of -2 from the end of 5 bytes lands at position 3.
    memfile_seek(handle, -2, STREAM_SEEK_END);
    EXPECT_EQ(memfile_tell(handle), 3);

    // No bytes: it opens, and there is nothing to read.
    memfile_use(&file, nullptr, 0);
    handle = memfile_open(&file, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(memfile_read(got, 8, handle), 0);
    // With no bytes, a seek to 10 is expected to leave the position at 0.
    memfile_seek(handle, 10, STREAM_SEEK_SET);
    EXPECT_EQ(memfile_tell(handle), 0);
}
