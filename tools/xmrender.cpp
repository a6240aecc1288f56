// xmrender: renders what the device would play, from the start of playback,
// as a 44,100 Hz 16-bit stereo WAV file, as fast as the machine allows. The
// PCM comes from the program's own fill path (output_fill_block), block by
// block in the order the ring is filled.
//
//   xmrender [--song FILE.xm] [--seconds S | --frames N] OUT.wav
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/embedded_module.h"
#include "module/module.h"
#include "module/song_file.h"
#include "output/config.h"
#include "output/player.h"
#include "sequencer/channel.h"
#include "sequencer/song_end.h"
#include "stream/stream.h"

namespace {

constexpr std::int64_t max_render_frames = std::int64_t{30} * 60 * mix_rate;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "xmrender: %s\n", message.c_str());
    std::exit(2);
}

// --- Where the song first goes back after its last order position ---------

SongEndWatch watch = song_end_watch_start();

void watching_tick(Module* module) { song_end_watch_tick(watch, module); }

// --- WAV output ------------------------------------------------------------

void put_u32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void put_u16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void wav_header(std::uint8_t (&header)[44], std::uint32_t data_bytes) {
    std::memcpy(header, "RIFF", 4);
    put_u32(header + 4, 36 + data_bytes);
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

std::string temporary_path;
void remove_temporary() {
    if (!temporary_path.empty()) unlink(temporary_path.c_str());
}

// A render stopped by a signal leaves no partial file either. The path is
// complete before the handlers are installed; unlink is safe in a handler.
volatile std::sig_atomic_t temporary_ready = 0;
void remove_temporary_and_die(int signal_number) {
    if (temporary_ready) unlink(temporary_path.c_str());
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// --- Command line ----------------------------------------------------------

struct Options {
    const char* song = nullptr;
    const char* output = nullptr;
    std::int64_t frames = -1;  // -1: until the song goes back
};

std::int64_t parse_frames(const char* text) {
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > max_render_frames)
        fail(std::string("--frames wants a whole number from 0 to ") + std::to_string(max_render_frames) +
             ", not '" + text + "'");
    return value;
}

std::int64_t parse_seconds(const char* text) {
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value < 0 || value > 30 * 60)
        fail(std::string("--seconds wants a number from 0 to 1800, not '") + text + "'");
    return std::llround(value * mix_rate);
}

Options parse_options(int argc, char** argv) {
    Options options;
    bool length_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) fail(argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--song") {
            options.song = value();
        } else if (argument == "--seconds" || argument == "--frames") {
            if (length_given) fail("give at most one of --seconds and --frames");
            length_given = true;
            options.frames = argument == "--seconds" ? parse_seconds(value()) : parse_frames(value());
        } else if (argument.size() > 1 && argument[0] == '-') {
            fail("unknown option '" + argument + "'");
        } else if (!options.output) {
            options.output = argv[i];
        } else {
            fail("more than one output file given");
        }
    }
    if (!options.output)
        fail("usage: xmrender [--song FILE.xm] [--seconds S | --frames N] OUT.wav");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);

    SongLoad load = options.song ? song_load_file(options.song)
                                 : song_load_memory(embedded_module, embedded_module_size, "the embedded song");
    if (!load.module) fail(load.message);
    Module* module = load.module;

    // The output goes to a temporary file beside the target, renamed into place
    // only once complete, so that a failure leaves no partial file.
    temporary_path = std::string(options.output) + ".partial-XXXXXX";
    int descriptor = mkstemp(temporary_path.data());
    if (descriptor < 0) {
        int error = errno;
        temporary_path.clear();
        module_free(module);
        fail(std::string("cannot write '") + options.output + "': " + std::strerror(error));
    }
    temporary_ready = 1;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, remove_temporary_and_die);
    fchmod(descriptor, 0644);
    std::FILE* out = fdopen(descriptor, "wb");
    auto write_failed = [&](const char* what) {
        int error = errno;
        if (out) std::fclose(out);
        remove_temporary();
        module_free(module);
        fail(std::string(what) + " '" + options.output + "': " + std::strerror(error));
    };
    if (!out) write_failed("cannot write");

    std::uint8_t header[44];
    wav_header(header, 0);
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header) write_failed("cannot write");

    module->tick_handler = watching_tick;
    watch = song_end_watch_start();
    if (!output_prepare(module)) {
        errno = ENOMEM;
        write_failed("out of memory rendering");
    }

    const std::int64_t wanted = options.frames >= 0 ? options.frames : max_render_frames;
    std::int64_t written = 0;
    while (written < wanted) {
        const std::int32_t block = fill_block.load();
        output_fill_block();
        std::int64_t limit = wanted;
        if (options.frames < 0 && watch.end_frame >= 0 && watch.end_frame < limit) limit = watch.end_frame;
        std::int64_t frames = limit - written;
        if (frames > block_frames) frames = block_frames;
        if (frames <= 0) break;
        const std::int16_t* pcm = pcm_ring + static_cast<std::int64_t>(block) * block_frames * 2;
        if (std::fwrite(pcm, 4, static_cast<std::size_t>(frames), out) != static_cast<std::size_t>(frames))
            write_failed("cannot write");
        written += frames;
    }
    player_stop(module);
    module_free(module);

    wav_header(header, static_cast<std::uint32_t>(written * 4));
    if (std::fseek(out, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, out) != sizeof header)
        write_failed("cannot write");
    if (std::fflush(out) != 0) write_failed("cannot write");
    if (std::fclose(out) != 0) {
        out = nullptr;
        write_failed("cannot write");
    }
    out = nullptr;
    const int rename_result = std::rename(temporary_path.c_str(), options.output);
    temporary_ready = 0;
    if (rename_result != 0) {
        int error = errno;
        remove_temporary();
        std::fprintf(stderr, "xmrender: cannot write '%s': %s\n", options.output, std::strerror(error));
        return 2;
    }
    return 0;
}
