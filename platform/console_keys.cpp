// The keys typed on the terminal of standard input: its bytes, read without
// blocking and decoded (platform/key_decoder.h).
#include "platform/console_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/key_decoder.h"
#include "platform/terminal.h"

namespace {
// How long an ESC waits for the rest of a sequence before it counts as the
// Escape key. Terminals send a key's sequence in one write, so its bytes
// arrive together; the wait only covers slow links.
constexpr int sequence_wait_ms = 50;
// Reads per call at most, so a flood of input cannot hold up a pass.
constexpr int reads_per_call = 16;

KeyDecoder decoder;
// Bytes read but not decoded yet: a call stops when its keys fill the room
// it was given.
unsigned char unread[64];
std::size_t unread_from = 0;
std::size_t unread_to = 0;

bool input_waiting(int timeout_ms) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        ready = poll(&input, 1, timeout_ms);
    } while (ready == -1 && errno == EINTR);
    return ready == 1 && (input.revents & POLLIN);
}
}  // namespace

std::size_t console_keys_read(ConsoleKey* keys, std::size_t capacity) {
    if (capacity == 0 || !terminal_take_keyboard()) return 0;
    std::size_t count = 0;
    for (int reads = 0;;) {
        while (unread_from < unread_to && count < capacity) {
            if (key_decoder_take(decoder, unread[unread_from++], keys[count])) ++count;
        }
        if (count == capacity || reads == reads_per_call) break;
        const bool escape_open = key_decoder_escape_open(decoder);
        if (!input_waiting(escape_open ? sequence_wait_ms : 0)) {
            if (key_decoder_wait_over(decoder, keys[count])) ++count;
            break;
        }
        const ssize_t got = read(STDIN_FILENO, unread, sizeof unread);
        if (got <= 0) break;
        ++reads;
        unread_from = 0;
        unread_to = static_cast<std::size_t>(got);
    }
    return count;
}
