#include "module/xm_reader.h"

#include <cstdint>
#include <limits>

#include "module/module.h"
#include "platform/platform.h"
#include "stream/stream.h"

namespace {
constexpr std::int32_t unknown_size = std::numeric_limits<std::int32_t>::max();

void note_cut(XmInput& input, std::int64_t file_end, FilePart part, std::int32_t index, std::int32_t sample) {
    if (input.cut.part != FilePart::none) return;
    input.cut.part = part;
    input.cut.index = index;
    input.cut.sample = sample;
    input.cut.file_bytes = file_end;
}
}  // namespace

XmInput xm_input_open(StreamHandle* stream) {
    XmInput input{};
    input.stream = stream;
    input.size = unknown_size;
    input.missing_sample_bytes_left = MISSING_SAMPLE_BYTES_ALLOWED;
    stream_seek(stream, 0, STREAM_SEEK_END);
    std::int32_t size = stream_tell(stream);
    // A stream that cannot seek to its end reports 0 here; it is then read
    // without knowing where it ends.
    if (size > 0) input.size = size;
    stream_seek(stream, 0, STREAM_SEEK_SET);
    return input;
}

std::int32_t xm_read(XmInput& input, void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    std::int32_t delivered = stream_read(buffer, count, input.stream);
    if (delivered < 0) delivered = 0;
    if (delivered > count) delivered = count;
    const std::int64_t start = input.position;
    input.position += count;
    if (input.position > input.needed_end) input.needed_end = input.position;
    if (delivered < count)
        note_cut(input, input.size != unknown_size ? std::int64_t{input.size} : start + delivered, input.part,
                 input.part_index, input.part_sample);
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::int32_t i = delivered; i < count; ++i) bytes[i] = 0;
    return delivered;
}

std::uint8_t xm_read_u8(XmInput& input) {
    std::uint8_t value = 0;
    xm_read(input, &value, 1);
    return value;
}

std::uint16_t xm_read_u16(XmInput& input) {
    std::uint8_t bytes[2];
    xm_read(input, bytes, 2);
    return xm_le16(bytes);
}

std::uint32_t xm_read_u32(XmInput& input) {
    std::uint8_t bytes[4];
    xm_read(input, bytes, 4);
    return xm_le32(bytes);
}

void xm_reading(XmInput& input, FilePart part, std::int32_t index, std::int32_t sample) {
    input.part = part;
    input.part_index = index;
    input.part_sample = sample;
}

void xm_needs_up_to(XmInput& input, std::int64_t end, FilePart part, std::int32_t index, std::int32_t sample) {
    if (end > input.needed_end) input.needed_end = end;
    if (end > input.size) note_cut(input, input.size, part, index, sample);
}

void xm_needs_up_to(XmInput& input, std::int64_t end) {
    xm_needs_up_to(input, end, input.part, input.part_index, input.part_sample);
}

// Past the end the stream stays at its end while the structure goes on:
// what is read there reads as 0 either way.
std::int32_t xm_tell(XmInput& input) {
    return static_cast<std::int32_t>(input.position < unknown_size ? input.position : unknown_size);
}

void xm_seek_to(XmInput& input, std::int64_t target) {
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    if (target > highest) target = highest;
    if (target < 0) target = 0;
    input.position = target;
    stream_seek(input.stream, static_cast<std::int32_t>(target), STREAM_SEEK_SET);
}

// Skipped bytes are part of the file all the same: a file that ends among
// them is cut short there.
void xm_skip(XmInput& input, std::int32_t count) {
    xm_needs_up_to(input, input.position + count);
    xm_seek_to(input, input.position + count);
}

void* xm_allocate(std::uint64_t bytes) {
    void* memory = nullptr;
    if (bytes == 0) bytes = 1;
    if (bytes <= std::numeric_limits<SIZE_T>::max()) memory = LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    return memory;
}

void* xm_allocate(XmInput& input, std::uint64_t bytes) {
    void* memory = xm_allocate(bytes);
    if (!memory) input.out_of_memory = true;
    return memory;
}
