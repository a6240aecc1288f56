#include "module/xm_reader.h"

#include <cstdint>
#include <limits>

#include "module/module.h"
#include "platform/platform.h"
#include "stream/stream.h"

XmInput xm_input_open(StreamHandle* stream) {
    XmInput input{stream, std::numeric_limits<std::int32_t>::max(), MISSING_SAMPLE_BYTES_ALLOWED, 0};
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

std::int32_t xm_tell(XmInput& input) { return stream_tell(input.stream); }

void xm_seek_to(XmInput& input, std::int64_t target) {
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    if (target > highest) target = highest;
    if (target < 0) target = 0;
    stream_seek(input.stream, static_cast<std::int32_t>(target), STREAM_SEEK_SET);
}

void xm_skip(XmInput& input, std::int32_t count) { stream_seek(input.stream, count, STREAM_SEEK_CUR); }

bool module_load_out_of_memory = false;

void* xm_allocate(std::uint64_t bytes) {
    void* memory = nullptr;
    if (bytes == 0) bytes = 1;
    if (bytes <= std::numeric_limits<SIZE_T>::max()) memory = LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    if (!memory) module_load_out_of_memory = true;
    return memory;
}
