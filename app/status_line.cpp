/*
 * Keeps a status line in the console, redrawn in place after a carriage return, with an optional
 * meters line above it. status_line_start sets it up. status_line_song switches songs of a list.
 * status_line_pass runs each main-loop pass but redraws only every status_passes_per_update
 * passes, and only when the text has changed. status_line_print_above clears both rows so other
 * text can be printed, and status_line_close ends the line. Each draw uses the longest form of the
 * text that fits the console's current width.
 */
#include "app/status_line.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "module/module.h"
#include "player/config.h"
#include "device/device.h"
#include "player/player.h"
#include "platform/console_lines.h"

namespace {
void write_text(const StatusLine& line, const char* text, std::size_t length) {
    DWORD written = 0;
    WriteConsoleA(line.output, text, static_cast<DWORD>(length), &written, nullptr);
}

// Spaces over `columns` of the cursor's line; the cursor back at its start.
void wipe_row(const StatusLine& line, std::size_t columns) {
    char wipe[1 + meter_text_size + status_text_size + 1];
    std::size_t end = 0;
    wipe[end++] = '\r';
    // The loop stops short so the closing carriage return always fits; a wider request is cut to
    // the buffer.
    for (std::size_t i = 0; i < columns && end + 1 < sizeof wipe; ++i) wipe[end++] = ' ';
    wipe[end++] = '\r';
    write_text(line, wipe, end);
}

MeterText heard_meters(const StatusLine& line, const Player* player, char* out, std::int32_t columns) {
    std::uint8_t levels[CHANNEL_COUNT];
    player_track_levels(player, levels);
    const std::uint32_t muted = player ? player->muted_tracks.load(std::memory_order_relaxed) : 0;
    return meter_line_format(out, levels, line.module->channel_count, muted, *line.meter_glyphs, columns);
}

// Both lines in place, or the status line alone while the meters line has
// never fitted. The first time the meters fit, they take the status line's
// row and the status line goes down a line; from then on the cursor goes
// back up to them each time, and a meters line that no longer fits is left
// blank.
void draw_with_meters(StatusLine& line, const char* status, std::size_t length, const char* meters,
                      MeterText meter, std::int32_t columns) {
    // Padding stops one column short of the console's width. When the width is unknown (0),
    // status_text_size bounds it instead.
    const std::size_t room = columns > 0 ? static_cast<std::size_t>(columns) - 1 : status_text_size;
    char out[1 + meter_text_size + status_text_size + 2 + 2 * status_text_size];
    std::size_t end = 0;
    const auto put = [&](const char* text, std::size_t bytes) {
        std::memcpy(out + end, text, bytes);
        end += bytes;
    };
    const auto pad = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < room; ++i) out[end++] = ' ';
    };
    std::size_t status_row_holds = line.length;
    if (meter.bytes > 0 || line.meters_above) {
        if (line.meters_above) console_cursor_up(line.output);
        put("\r", 1);
        put(meters, meter.bytes);
        // Once the meters are above, their row is padded over the old meters. On the first time,
        // it is padded over the old status text that held this row.
        pad(meter.columns, line.meters_above ? line.meter_columns : line.length);
        put("\n", 1);
        // The status text then lands on a fresh row, so it needs no padding.
        if (!line.meters_above) status_row_holds = 0;  // a new line
        line.meters_above = true;
        line.meter_columns = meter.columns;
    }
    put("\r", 1);
    put(status, length);
    pad(length, status_row_holds);
    console_write_utf8(line.output, out, static_cast<DWORD>(end));
}
}  // namespace

std::size_t status_clock_text(char* out, std::int64_t frames) {
    if (frames < 0) {
        std::memcpy(out, "--:--", 6);
        return 5;
    }
    // Whole seconds, truncated: 2.9 s shows as 00:02. Minutes do not wrap, so an hour shows as
    // 60:00.
    const std::int64_t seconds = frames / mix_rate;
    const int length = std::snprintf(out, status_clock_size, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                                     static_cast<long long>(seconds % 60));
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

namespace {
// The line's forms, longest first. %o order, %l song length, %p pattern
// (three digits each), %e elapsed, %t total time.
constexpr const char* playing_forms[] = {
    "Order %o/%l  Pattern %p  %e / %t",
    "Ord %o/%l Pat %p %e/%t",
    "%o/%l %e/%t",
    "%e/%t",
    "%e",
};
// The same for a song of a list: %k its number, %n the list's length.
constexpr const char* list_forms[] = {
    "Song %k/%n  Order %o/%l  Pattern %p  %e / %t",
    "Song %k/%n  Ord %o/%l Pat %p %e/%t",
    "%k/%n %o/%l %e/%t",
    "%k/%n %e/%t",
    "%e/%t",
    "%e",
};
constexpr const char* silent_forms[] = {
    "No sound device: nothing will be heard",
    "No sound device",
    "No sound",
};

// One form with the values put in; returns its length (at most size - 1).
std::size_t expand(char* out, std::size_t size, const char* form, const StatusValues* values) {
    // Each field's index is its letter's place in `names`, so %o is fields[0] and %n is fields[6].
    // Without values, as for the silent forms, they stay empty.
    char fields[7][status_clock_size] = {};
    if (values) {
        std::snprintf(fields[0], status_clock_size, "%03d", static_cast<int>(values->order));
        std::snprintf(fields[1], status_clock_size, "%03d", static_cast<int>(values->song_length));
        std::snprintf(fields[2], status_clock_size, "%03d", static_cast<int>(values->pattern));
        status_clock_text(fields[3], values->elapsed_frames);
        status_clock_text(fields[4], values->total_frames);
        std::snprintf(fields[5], status_clock_size, "%d", static_cast<int>(values->song_number));
        std::snprintf(fields[6], status_clock_size, "%d", static_cast<int>(values->song_count));
    }
    constexpr char names[] = "olpetkn";
    std::size_t length = 0;
    const auto put = [&](char c) {
        if (length + 1 < size) out[length++] = c;
    };
    for (const char* c = form; *c; ++c) {
        // c[1] must be non-zero because strchr would match the terminator of `names`. A '%' before
        // any other letter is copied as text.
        const char* field = c[0] == '%' && c[1] ? std::strchr(names, c[1]) : nullptr;
        if (!field) {
            put(*c);
            continue;
        }
        for (const char* f = fields[field - names]; *f; ++f) put(*f);
        ++c;
    }
    if (size > 0) out[length] = '\0';
    return length;
}
}  // namespace

std::size_t status_line_format(char* out, std::size_t size, std::int32_t order, std::int32_t song_length,
                               std::int32_t pattern, std::int64_t elapsed_frames, std::int64_t total_frames) {
    const StatusValues values{order, song_length, pattern, elapsed_frames, total_frames};
    return expand(out, size, playing_forms[0], &values);
}

std::size_t status_line_fit(char* out, std::size_t size, const StatusValues* values, std::int32_t columns) {
    // A song count above zero picks the list forms, so the single-song player leaves it 0.
    const bool list = values && values->song_count > 0;
    const char* const* forms = !values ? silent_forms : list ? list_forms : playing_forms;
    const std::size_t form_count =
        !values ? std::size(silent_forms) : list ? std::size(list_forms) : std::size(playing_forms);
    constexpr char paused_text[] = "  Paused";
    for (std::size_t i = 0; i < form_count; ++i) {
        std::size_t length = expand(out, size, forms[i], values);
        if (values && values->paused) {
            // "  Paused" is added before the width test, so pausing can push the line down to a
            // shorter form.
            for (const char* c = paused_text; *c && length + 1 < size; ++c) out[length++] = *c;
            if (size > 0) out[length] = '\0';
        }
        // A form must be strictly shorter than the width, leaving the last column free: at 80
        // columns, 79 characters fit. A width of 0 or less takes the first form.
        if (columns <= 0 || length < static_cast<std::size_t>(columns)) return length;
    }
    if (size > 0) out[0] = '\0';
    return 0;
}

std::int32_t console_columns(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Fails when `output` is not a console; the 0 then means no width limit to the callers here.
    if (!GetConsoleScreenBufferInfo(output, &info)) return 0;
    // The screen buffer's width, which can be wider than the visible window.
    return info.dwSize.X;
}

void status_line_start(StatusLine& line, HANDLE output, const Module* module, std::int64_t total_frames,
                       bool sound) {
    line = StatusLine{};
    DWORD mode = 0;
    // Nothing is drawn without a song or when GetConsoleMode fails, as it does for output that is
    // not a console.
    line.shown = module != nullptr && GetConsoleMode(output, &mode) != 0;
    line.silent = !sound;
    line.output = output;
    line.module = module;
    line.song_length = module ? module->song_length : 0;
    line.total_frames = total_frames;
}

void status_line_pass(StatusLine& line, Player* player) {
    if (!line.shown) return;
    // passes restarts at 0 after start, a new song or printed text, so the next pass is always
    // due.
    const bool due = line.passes % status_passes_per_update == 0;
    ++line.passes;
    if (!due) return;

    StatusValues values{};
    if (!line.silent) {
        // The position and clock of the block the device plays: they stand
        // still while paused and start again with each song of a list.
        const HeardPosition heard = player_heard(player);
        values.order = heard.position.order;
        values.song_length = line.song_length;
        // The cast takes the order modulo 256 before it indexes order_table.
        values.pattern = line.module->order_table[static_cast<std::uint8_t>(values.order)];
        values.elapsed_frames = heard.frame;
        values.total_frames = line.total_frames;
        values.song_number = line.song_number;
        values.song_count = line.song_count;
        values.paused = heard.paused;
    }

    // A carriage return, the text, and spaces over the rest of the old text,
    // all within the console's width (asked each time: it may change).
    const std::int32_t columns = console_columns(line.output);
    // Room for the carriage return, the new text, and spaces over a longer old text.
    char text[status_text_size + 1 + status_text_size];
    text[0] = '\r';
    const std::size_t length =
        status_line_fit(text + 1, status_text_size, line.silent ? nullptr : &values, columns);
    char meters[meter_text_size] = "";
    MeterText meter{0, 0};
    if (line.meter_glyphs && !line.silent) meter = heard_meters(line, player, meters, columns);
    const bool same = length == line.length && std::memcmp(text + 1, line.text, length) == 0 &&
                      meter.bytes == line.meter_bytes && std::memcmp(meters, line.meter_text, meter.bytes) == 0;
    // passes is 1 on the first draw since a reset, so that draw is written even when the text is
    // unchanged.
    if (line.passes > 1 && same) return;
    if (line.meter_glyphs) {
        draw_with_meters(line, text + 1, length, meters, meter, columns);
    } else {
        std::size_t end = 1 + length;
        const std::size_t room = columns > 0 ? static_cast<std::size_t>(columns) - 1 : status_text_size;
        for (std::size_t i = length; i < line.length && i < room; ++i) text[end++] = ' ';
        write_text(line, text, end);
    }
    // The text without its carriage return is kept to compare on the next pass and to know how far
    // to pad.
    std::memcpy(line.text, text + 1, length);
    line.length = length;
    std::memcpy(line.meter_text, meters, meter.bytes);
    line.meter_bytes = meter.bytes;
}

void status_line_song(StatusLine& line, const Module* module, std::int64_t total_frames, std::int32_t number,
                      std::int32_t count) {
    line.module = module;
    line.song_length = module ? module->song_length : 0;
    line.total_frames = total_frames;
    line.song_number = number;
    line.song_count = count;
    line.passes = 0;  // due at the next pass
}

void status_line_show_meters(StatusLine& line, bool utf8) {
    // status_line_start replaces the whole StatusLine, so this must come after it.
    line.meter_glyphs = utf8 ? &meter_glyphs_utf8 : &meter_glyphs_ascii;
}

void status_line_print_above(StatusLine& line, const std::string& text) {
    if (line.shown && (line.length > 0 || line.meters_above)) {
        // The status row never held more than line.length columns, so wiping that many clears it.
        wipe_row(line, line.length);
        line.length = 0;
        // The text starts where the meters line was.
        if (line.meters_above) {
            console_cursor_up(line.output);
            wipe_row(line, line.meter_columns);
            line.meters_above = false;
            line.meter_columns = 0;
            line.meter_bytes = 0;
        }
    }
    if (!text.empty()) write_text(line, text.data(), text.size());
    // The next pass then redraws the status line below the printed text at once.
    line.passes = 0;
}

void status_line_close(StatusLine& line) {
    // passes is 0 when nothing was drawn since start or the last print above, so no extra line
    // feed is written then.
    if (!line.shown || line.passes == 0) return;
    write_text(line, "\n", 1);
    line.shown = false;
}
