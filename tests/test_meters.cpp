// The meters line: its text for levels, muted tracks, glyphs and widths, and
// the bytes the status line writes with it above, on a pseudo-terminal put
// in place of standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/meter_line.h"
#include "app/status_line.h"
#include "module/module.h"
#include "platform/platform.h"
#include "tests/support/memory_stream.h"
#include "tests/support/status_lines.h"
#include "tests/support/test_player.h"
#include "xm_writer/xm_writer.h"

namespace {

// Characters, not bytes: what the line takes on the console.
std::size_t columns_of(const std::string& utf8) {
    std::size_t columns = 0;
    for (const char c : utf8) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns;
}

std::string spaces(std::size_t count) { return std::string(count, ' '); }

// Standard output on a pseudo-terminal of a given width, in raw mode so
// that what arrives is byte for byte what was written. Checks belong after
// `give_back`: until then gtest's own output would go to the terminal too.
class TerminalAsStandardOutput {
public:
    explicit TerminalAsStandardOutput(unsigned short columns) {
        winsize size{24, columns, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
        termios settings{};
        tcgetattr(slave_, &settings);
        cfmakeraw(&settings);
        tcsetattr(slave_, TCSANOW, &settings);
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(slave_, STDOUT_FILENO);
    }
    ~TerminalAsStandardOutput() {
        give_back();
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    bool ready() const { return saved_ >= 0; }
    void resize(unsigned short columns) {
        winsize size{24, columns, 0, 0};
        ioctl(slave_, TIOCSWINSZ, &size);
    }
    // What reached the terminal since the last call.
    std::string take() {
        std::string said;
        pollfd ready{master_, POLLIN, 0};
        // The terminal hands writes on a moment later: read until it is quiet.
        while (poll(&ready, 1, 100) == 1) {
            char bytes[4096];
            const ssize_t count = read(master_, bytes, sizeof bytes);
            if (count <= 0) break;
            said.append(bytes, static_cast<std::size_t>(count));
        }
        return said;
    }
    void give_back() {
        if (saved_ < 0) return;
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    int saved_ = -1;
};

// A song of `tracks` tracks, one order position, and a player at its start
// (order 0, pattern 0, 00:00) whose levels the test sets.
struct Heard {
    Module* module;
    TestPlayer player;
    explicit Heard(std::uint16_t tracks) : module(memory_stream_load(xm_write(xm_song_basic(tracks)))) {
        player = test_player(module);
    }
    ~Heard() {
        player.reset();
        module_release(module);
    }
    void set(const std::vector<std::uint8_t>& levels, std::uint32_t muted) {
        for (std::size_t track = 0; track < levels.size(); ++track) player->levels[track] = levels[track];
        player->muted_tracks.store(muted);
    }
};

constexpr std::int64_t three_seconds = 3 * 44100;
const std::string status_text = "Order 000/001  Pattern 000  00:00 / 00:03";

// One update: the status line looks every tenth pass.
void update(StatusLine& line, Player* player) {
    for (int pass = 0; pass < status_passes_per_update; ++pass) status_line_pass(line, player);
}

}  // namespace

TEST(MeterLine, OneGlyphATrackInGroupsOfFour) {
    // Each 6 dB step's edges: 1, 4, 8, 16, 32, 64, 128 start a step.
    const std::uint8_t rising[8] = {0, 1, 3, 4, 31, 32, 127, 128};
    const std::uint8_t loud[32] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                   255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const std::uint8_t silent[32] = {};
    struct Case {
        const char* what;
        const std::uint8_t* levels;
        std::int32_t tracks;
        std::uint32_t muted;
        bool utf8;
        std::int32_t columns;
        const char* text;
    };
    const Case cases[] = {
        {"silence, and each step's edges", rising, 8, 0, true, 80, "Tracks ▁▂▂▃ ▅▆▇█"},
        {"the same in ASCII", rising, 8, 0, false, 80, "Tracks _..: +*#@"},
        {"muted tracks", loud, 5, 0b10001, true, 80, "Tracks ·███ ·"},
        {"muted tracks in ASCII", loud, 5, 0b10001, false, 80, "Tracks -@@@ -"},
        {"mutes beyond the song's tracks", loud, 4, 0xFFFFFFF0, true, 80, "Tracks ████"},
        {"one track", silent, 1, 0, true, 80, "Tracks ▁"},
        {"32 tracks at the narrowest", silent, 32, 0x80000000, false, 60,
         "Tracks ____ ____ ____ ____ ____ ____ ____ ___-"},
        {"no more than 32", silent, 40, 0, false, 60, "Tracks ____ ____ ____ ____ ____ ____ ____ ____"},
        {"width not known", rising, 8, 0, false, 0, ""},
        {"too narrow", rising, 8, 0, true, 59, ""},
        {"no tracks", rising, 0, 0, true, 80, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char out[meter_text_size];
        const MeterGlyphs& glyphs = c.utf8 ? meter_glyphs_utf8 : meter_glyphs_ascii;
        const MeterText meter = meter_line_format(out, c.levels, c.tracks, c.muted, glyphs, c.columns);
        EXPECT_EQ(std::string(out, meter.bytes), c.text);
        EXPECT_EQ(std::string(out), c.text) << "ends in a NUL";
        EXPECT_EQ(meter.columns, columns_of(c.text));
    }
}

// The first update writes the meters line, a line feed and the status line;
// later ones go back up and rewrite both, and only when something changed.
// Text printed above wipes both and starts where the meters were; closing
// leaves the meters line and ends the status line.
TEST(MeterLine, TheStatusLineRewritesBothLinesInPlace) {
    Heard heard(6);
    ASSERT_NE(heard.player, nullptr);
    heard.set({0, 1, 20, 255, 40, 0}, 1u << 4);
    std::vector<std::string> said;
    {
        TerminalAsStandardOutput terminal(80);
        ASSERT_TRUE(terminal.ready());
        StatusLine line;
        status_line_start(line, GetStdHandle(STD_OUTPUT_HANDLE), heard.module, three_seconds);
        status_line_show_meters(line, true);
        update(line, heard.player.get());
        said.push_back(terminal.take());
        heard.player->levels[0] = 255;
        update(line, heard.player.get());
        said.push_back(terminal.take());
        update(line, heard.player.get());  // nothing changed
        said.push_back(terminal.take());
        status_line_print_above(line, "Song: x\n");
        said.push_back(terminal.take());
        update(line, heard.player.get());
        said.push_back(terminal.take());
        status_line_close(line);
        said.push_back(terminal.take());
        terminal.give_back();
    }
    const std::string first_meters = "Tracks ▁▂▅█ ·▁";
    const std::string meters = "Tracks █▂▅█ ·▁";
    const std::vector<std::string> expected = {
        "\r" + first_meters + "\n\r" + status_text,
        "\x1B[A\r" + meters + "\n\r" + status_text,
        "",
        "\r" + spaces(status_text.size()) + "\r\x1B[A\r" + spaces(columns_of(meters)) + "\rSong: x\n",
        "\r" + meters + "\n\r" + status_text,
        "\n",
    };
    EXPECT_EQ(said, expected);

    // What the end-to-end tests read of it.
    const StatusLines status = parse_status_lines(said[0] + said[1] + said[5]);
    EXPECT_TRUE(status.well_formed) << status.problem;
    EXPECT_TRUE(status.closed);
    EXPECT_EQ(status.meters, (std::vector<std::string>{first_meters, meters}));
    EXPECT_EQ(status.texts, (std::vector<std::string>{status_text, status_text}));
}

// Below 60 columns there is no meters line: the status line alone, as
// without meters. Wider, the meters take the status line's row and push it
// down; narrower again, the meters line is left blank.
TEST(MeterLine, TheMetersLineComesAndGoesWithTheWidth) {
    Heard heard(6);
    ASSERT_NE(heard.player, nullptr);
    heard.set({0, 1, 20, 255, 40, 0}, 1u << 4);
    std::vector<std::string> said;
    {
        TerminalAsStandardOutput terminal(59);
        ASSERT_TRUE(terminal.ready());
        StatusLine line;
        status_line_start(line, GetStdHandle(STD_OUTPUT_HANDLE), heard.module, three_seconds);
        status_line_show_meters(line, false);
        update(line, heard.player.get());
        said.push_back(terminal.take());
        terminal.resize(60);
        update(line, heard.player.get());
        said.push_back(terminal.take());
        terminal.resize(59);
        update(line, heard.player.get());
        said.push_back(terminal.take());
        status_line_close(line);
        said.push_back(terminal.take());
        terminal.give_back();
    }
    const std::string meters = "Tracks _.+@ -_";
    const std::vector<std::string> expected = {
        "\r" + status_text,
        "\r" + meters + spaces(status_text.size() - meters.size()) + "\n\r" + status_text,
        "\x1B[A\r" + spaces(meters.size()) + "\n\r" + status_text,
        "\n",
    };
    EXPECT_EQ(said, expected);
    const StatusLines status = parse_status_lines(said[0] + said[1] + said[2] + said[3]);
    EXPECT_TRUE(status.well_formed) << status.problem;
    EXPECT_EQ(status.meters, (std::vector<std::string>{meters, ""}));
}

// The program's own song shows no meters: its status line's bytes are what
// they always were.
TEST(MeterLine, WithoutMetersTheStatusLineIsAsBefore) {
    Heard heard(6);
    ASSERT_NE(heard.player, nullptr);
    heard.set({255, 255, 255, 255, 255, 255}, 0);
    std::vector<std::string> said;
    {
        TerminalAsStandardOutput terminal(80);
        ASSERT_TRUE(terminal.ready());
        StatusLine line;
        status_line_start(line, GetStdHandle(STD_OUTPUT_HANDLE), heard.module, three_seconds);
        update(line, heard.player.get());
        said.push_back(terminal.take());
        status_line_print_above(line, "Song: x\n");
        said.push_back(terminal.take());
        update(line, heard.player.get());
        status_line_close(line);
        said.push_back(terminal.take());
        terminal.give_back();
    }
    const std::vector<std::string> expected = {
        "\r" + status_text,
        "\r" + spaces(status_text.size()) + "\rSong: x\n",
        "\r" + status_text + "\n",
    };
    EXPECT_EQ(said, expected);
}
