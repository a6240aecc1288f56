#include "app/status_line.h"

#include <cstdio>
#include <cstring>

#include "module/module.h"
#include "output/config.h"
#include "output/player.h"

namespace {
void write_text(const StatusLine& line, const char* text, std::size_t length) {
    DWORD written = 0;
    WriteConsoleA(line.output, text, static_cast<DWORD>(length), &written, nullptr);
}
}  // namespace

std::size_t status_clock_text(char* out, std::int64_t frames) {
    if (frames < 0) {
        std::memcpy(out, "--:--", 6);
        return 5;
    }
    const std::int64_t seconds = frames / mix_rate;
    const int length = std::snprintf(out, status_clock_size, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                                     static_cast<long long>(seconds % 60));
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

std::size_t status_line_format(char* out, std::size_t size, std::int32_t order, std::int32_t song_length,
                               std::int32_t pattern, std::int64_t elapsed_frames, std::int64_t total_frames) {
    char elapsed[status_clock_size];
    char total[status_clock_size];
    status_clock_text(elapsed, elapsed_frames);
    status_clock_text(total, total_frames);
    const int length = std::snprintf(out, size, "Order %03d/%03d  Pattern %03d  %s / %s", static_cast<int>(order),
                                     static_cast<int>(song_length), static_cast<int>(pattern), elapsed, total);
    if (length < 0) return 0;
    return static_cast<std::size_t>(length) < size ? static_cast<std::size_t>(length) : size - 1;
}

void status_line_start(StatusLine& line, HANDLE output, const Module* module, std::int64_t total_frames) {
    line = StatusLine{};
    DWORD mode = 0;
    line.shown = module != nullptr && GetConsoleMode(output, &mode) != 0;
    line.output = output;
    line.song_length = module ? module->song_length : 0;
    line.total_frames = total_frames;
}

void status_line_pass(StatusLine& line, Module* module) {
    if (!line.shown) return;
    const bool due = line.passes % status_passes_per_update == 0;
    ++line.passes;
    if (!due) return;

    const DWORD bytes = player_get_device_bytes(module);
    line.device_bytes += static_cast<DWORD>(bytes - line.last_device_bytes);
    line.last_device_bytes = bytes;
    const std::int32_t order = player_get_order(module);
    const std::int32_t pattern = module->order_table[static_cast<std::uint8_t>(order)];

    // A carriage return, the text, and spaces over the rest of the old text.
    char text[status_text_size + 1 + status_text_size];
    text[0] = '\r';
    const std::size_t length = status_line_format(text + 1, status_text_size, order, line.song_length, pattern,
                                                  static_cast<std::int64_t>(line.device_bytes / 4), line.total_frames);
    if (line.passes > 1 && length == line.length && std::memcmp(text + 1, line.text, length) == 0) return;
    std::size_t end = 1 + length;
    for (std::size_t i = length; i < line.length; ++i) text[end++] = ' ';
    write_text(line, text, end);
    std::memcpy(line.text, text + 1, length);
    line.length = length;
}

void status_line_close(StatusLine& line) {
    if (!line.shown || line.passes == 0) return;
    write_text(line, "\n", 1);
    line.shown = false;
}
