// xmrender: renders what the device would play, from the start of playback,
// as a 44,100 Hz 16-bit stereo WAV file, as fast as the machine allows. The
// PCM comes from the render call the ring's refill uses (player_render_pcm16),
// so it is the ring's sound, block for block.
//
//   xmrender [--song FILE] [--replay compact|tracker|protracker] [--stereo PERCENT]
//            [--seconds S | --frames N] OUT.wav
//   xmrender --check FILE [--replay compact|tracker|protracker]
//   xmrender --info [--replay compact|tracker|protracker] FILE...
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/song_info.h"
#include "app/version.h"
#include "data/embedded_module.h"
#include "module/module.h"
#include "module/song_file.h"
#include "player/config.h"
#include "device/device.h"
#include "player/player.h"
#include "platform/text_output.h"
#include "sequencer/channel.h"
#include "module/replay.h"
#include "tools/render_output.h"
#include "tools/xm_check.h"

namespace {

constexpr std::int64_t max_render_frames = std::int64_t{30} * 60 * mix_rate;
constexpr int max_render_seconds = 30 * 60;

constexpr char usage_text[] =
    "usage: xmrender [--song FILE] [--replay compact|tracker|protracker]\n"
    "                [--stereo PERCENT] [--seconds S | --frames N] OUT.wav\n"
    "       xmrender --check FILE [--replay compact|tracker|protracker]\n"
    "       xmrender --info [--replay compact|tracker|protracker] FILE...\n"
    "\n"
    "Renders a song as the program plays it, to a 44,100 Hz 16-bit stereo WAV file.\n"
    "\n"
    "  --song FILE       the song to render, an XM or MOD file (default: the\n"
    "                    embedded song)\n"
    "  --replay R        the replay that plays it: compact (the default for the\n"
    "                    embedded song), tracker (for an XM file) or protracker\n"
    "                    (for a MOD file); without it a file plays by its format\n"
    "  --stereo PERCENT  how wide the stereo is, 0 (mono) to 100 (as the replay\n"
    "                    pans, the default)\n"
    "  --seconds S       length in seconds, 0 to 1800 (decimal, e.g. 2.5)\n"
    "  --frames N        length in frames of 1/44,100 s, 0 to 79380000\n"
    "                    (default length: to the song's natural end under its\n"
    "                    replay, at most 30 minutes)\n"
    "  OUT.wav           the output file; - writes to standard output\n"
    "  --check FILE      list what the replay does not play as a tracker would;\n"
    "                    status 0 when nothing, 1 when something, 2 when the\n"
    "                    file cannot be loaded\n"
    "  --info            print what each song is (format, name, sizes, length,\n"
    "                    what compact or protracker leaves out) instead of\n"
    "                    rendering; status 0 when all were read, 1 when some\n"
    "                    were skipped, 2 when none\n"
    "  -h, --help        this text\n"
    "  -V, --version     the version\n";

[[noreturn]] void fail(const std::string& message) {
    text_write(stderr, "xmrender: " + message + "\n");
    std::exit(2);
}

[[noreturn]] void usage_error(const std::string& message) {
    text_write(stderr, "xmrender: " + message + "\nTry 'xmrender --help'.\n");
    std::exit(2);
}

// --- WAV output ------------------------------------------------------------

// Sizes written when the output cannot go back to correct them: the largest
// value, which players read as "until the data ends".
constexpr std::uint32_t unknown_wav_size = 0xFFFFFFFF;

void put_u32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void put_u16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void wav_header(std::uint8_t (&header)[44], std::uint32_t riff_bytes, std::uint32_t data_bytes) {
    std::memcpy(header, "RIFF", 4);
    put_u32(header + 4, riff_bytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);
    put_u16(header + 22, 2);
    put_u32(header + 24, static_cast<std::uint32_t>(mix_rate));
    put_u32(header + 28, static_cast<std::uint32_t>(mix_rate) * 4);
    put_u16(header + 32, 4);
    put_u16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_bytes);
}

void wav_header_for(std::uint8_t (&header)[44], std::int64_t frames) {
    const auto data_bytes = static_cast<std::uint32_t>(frames * 4);
    wav_header(header, 36 + data_bytes, data_bytes);
}

// --- Command line ----------------------------------------------------------

struct Options {
    const char* song = nullptr;
    const char* output = nullptr;
    const char* check = nullptr;
    const char* replay = nullptr;  // as given; null: the song's default
    const char* stereo = nullptr;  // as given; null: as the replay pans
    std::int32_t stereo_percent = STEREO_FULL_PERCENT;
    std::int64_t frames = -1;      // -1: to the song's natural end
    bool info = false;
    std::vector<std::string> info_songs;
};

bool all_digits(const char* text, std::size_t count) {
    if (count == 0) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Plain decimal only: no sign, no spaces, no hex, no exponent.
std::int64_t parse_frames(const char* text) {
    const std::size_t length = std::strlen(text);
    std::int64_t value = 0;
    bool fits = all_digits(text, length);
    for (std::size_t i = 0; fits && i < length; ++i) {
        value = value * 10 + (text[i] - '0');
        fits = value <= max_render_frames;
    }
    if (!fits)
        usage_error(std::string("--frames wants a whole number from 0 to ") + std::to_string(max_render_frames) +
             ", not '" + text + "'");
    return value;
}

// Digits, optionally a point and more digits.
std::int64_t parse_seconds(const char* text) {
    const std::size_t length = std::strlen(text);
    const char* point = std::strchr(text, '.');
    const std::size_t whole = point ? static_cast<std::size_t>(point - text) : length;
    bool plain = all_digits(text, whole) && (!point || all_digits(point + 1, length - whole - 1));
    const double value = plain ? std::strtod(text, nullptr) : -1;
    if (!plain || !(value >= 0 && value <= max_render_seconds))
        usage_error(std::string("--seconds wants a number from 0 to ") + std::to_string(max_render_seconds) +
                    ", not '" + text + "'");
    return std::llround(value * mix_rate);
}

Options parse_options(int argc, char** argv) {
    Options options;
    bool length_given = false;
    std::vector<const char*> plain_arguments;  // the output, or with --info the songs
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage_error(argument + " needs a value");
            return argv[++i];
        };
        // A second --song or --check would silently win over the first.
        auto once = [&](const char*& option) {
            if (option) usage_error(argument + " given more than once");
            option = value();
        };
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage_text, stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 2);
        } else if (argument == "--version" || argument == "-V") {
            std::printf("xmrender %s\n", quill_version);
            std::exit(std::fflush(stdout) == 0 ? 0 : 2);
        } else if (argument == "--song") {
            once(options.song);
        } else if (argument == "--check") {
            once(options.check);
        } else if (argument == "--replay") {
            once(options.replay);
        } else if (argument == "--stereo") {
            once(options.stereo);
        } else if (argument == "--info") {
            if (options.info) usage_error("--info given more than once");
            options.info = true;
        } else if (argument == "--seconds" || argument == "--frames") {
            if (length_given) usage_error("give at most one of --seconds and --frames");
            length_given = true;
            options.frames = argument == "--seconds" ? parse_seconds(value()) : parse_frames(value());
        } else if (argument.size() > 1 && argument[0] == '-') {
            usage_error("unknown option '" + argument + "'");
        } else {
            plain_arguments.push_back(argv[i]);
        }
    }
    Replay replay{};
    if (options.replay) {
        const std::string error = replay_parse(options.replay, replay);
        if (!error.empty()) usage_error(error);
    }
    if (options.stereo) {
        const std::string error = stereo_percent_parse(options.stereo, options.stereo_percent);
        if (!error.empty()) usage_error(error);
    }
    if (options.info) {
        if (options.song || options.check || length_given || options.stereo)
            usage_error("--info takes only songs and --replay, no other option");
        if (plain_arguments.empty()) usage_error("--info needs a song");
        options.info_songs.assign(plain_arguments.begin(), plain_arguments.end());
        return options;
    }
    if (options.check) {
        if (!plain_arguments.empty() || options.song || length_given || options.stereo)
            usage_error("--check takes only the song and --replay, no other option or output");
        return options;
    }
    for (const char* argument : plain_arguments) {
        if (*argument == '\0') usage_error("the output file name is empty");
        if (options.output) usage_error("more than one output file given");
        options.output = argument;
    }
    if (!options.output) usage_error("no output file given");
    return options;
}

// The replay for a song from a file: the one asked for, else the song's own.
ReplayChoice replay_choice(const Options& options) {
    ReplayChoice choice = replay_by_song;
    choice.forced = options.replay != nullptr;
    if (choice.forced) replay_from_name(options.replay, choice.replay);
    return choice;
}

// The embedded song's: compact unless another is asked for.
Replay embedded_song_replay(const Options& options) {
    Replay replay = Replay::compact;
    if (options.replay) replay_from_name(options.replay, replay);
    return replay;
}

// Renders into the output; false with errno set when a write fails.
bool render(Player* player, std::int64_t wanted_frames, RenderOutput& output, std::int64_t& written) {
    written = 0;
    // A ring's length a write, as the device's ring is filled: fewer, larger
    // writes cost the system less than many small ones.
    const std::int32_t chunk_frames = player->ring_frames;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(chunk_frames) * 2);
    std::int16_t* chunk = pcm.data();
    while (written < wanted_frames) {
        std::int64_t frames = wanted_frames - written;
        if (frames > chunk_frames) frames = chunk_frames;
        const std::int32_t rendered = player_render_pcm16(player, chunk, static_cast<std::int32_t>(frames));
        if (rendered <= 0) break;
        const auto count = static_cast<std::size_t>(rendered);
        if (std::fwrite(chunk, 4, count, output.file) != count) return false;
        written += rendered;
    }
    return true;
}

}  // namespace

int xmrender_main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    const ReplayChoice choice = replay_choice(options);
    if (options.check) return xm_check_command(options.check, choice, stdout, stderr);
    if (options.info) return song_info_status(song_info_write(options.info_songs, choice, "xmrender", stdout, stderr));

    const Replay embedded_replay = embedded_song_replay(options);
    SongLoad load = options.song ? song_load_chosen(options.song, choice)
                                 : song_load_memory(embedded_module, embedded_module_size, "the embedded song",
                                                    embedded_replay, replay_tick_handler(embedded_replay));
    if (!load.module) fail(load.message);
    if (!load.warning.empty()) text_write(stderr, "xmrender: warning: " + load.warning + "\n");
    Module* module = load.module;

    render_output_watch_signals();
    RenderOutput output{};
    std::string error;
    if (!render_output_open(options.output, output, error)) {
        module_release(module);
        fail(error);
    }
    const std::string cannot_write = "cannot write " + output.shown_name + ": ";

    // Until the sizes are known the header holds the largest ones: what stays
    // when the output cannot go back to correct them.
    std::uint8_t header[44];
    wav_header(header, unknown_wav_size, unknown_wav_size);
    bool written_ok = std::fwrite(header, 1, sizeof header, output.file) == sizeof header;

    std::int64_t frames = 0;
    bool prepared = true;
    Player* player = nullptr;
    if (written_ok) {
        // A song without a natural end within 30 minutes renders 30 minutes.
        std::int64_t wanted = options.frames;
        if (wanted < 0) wanted = output_song_frames(module, mix_rate, max_render_frames);
        if (wanted < 0) wanted = max_render_frames;
        player = player_create(mix_rate);
        prepared = output_prepare(player, module) != 0;
        player_set_stereo(player, options.stereo_percent);
        if (prepared) written_ok = render(player, wanted, output, frames);
    }
    const int write_error = errno;
    // The song is freed here, once, whatever happened above.
    module_free(player, module);
    player_free(player);
    module = nullptr;

    if (!prepared) {
        render_output_abandon(output);
        fail("out of memory rendering to " + output.shown_name);
    }
    if (!written_ok) {
        render_output_abandon(output);
        fail(cannot_write + std::strerror(write_error));
    }
    if (output.seekable) {
        wav_header_for(header, frames);
        if (!render_output_rewind(output) || std::fwrite(header, 1, sizeof header, output.file) != sizeof header) {
            const int header_error = errno;
            render_output_abandon(output);
            fail(cannot_write + std::strerror(header_error));
        }
    }
    if (!render_output_finish(output, error)) fail(error);
    return 0;
}

#ifdef _WIN32
// Windows gives the command line in UTF-16: names in any script reach the
// program, in UTF-8.
int wmain(int argc, wchar_t** argv) { return xmrender_main(argc, arguments_in_utf8(argc, argv)); }
#else
int main(int argc, char** argv) { return xmrender_main(argc, argv); }
#endif
