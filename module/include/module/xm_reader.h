// Reading an XM file through the stream layer: little-endian numbers, seeks
// whose targets are computed in 64 bits, and bytes past the end of the data
// that read as 0 (a cut-off file never leaves a field half-filled with
// whatever the buffer held before).
#pragma once

#include <cstdint>

#include "module/module.h"

struct StreamHandle;

// Sample data a file may declare beyond its end (a cut-off file): loaded as
// zeros, as far as this budget goes. The fuzz build lowers it, so that an
// input costs kilobytes instead of megabytes of silence; the paths it takes
// are the same.
#ifndef QUILL_MISSING_SAMPLE_BYTES_ALLOWED
#define QUILL_MISSING_SAMPLE_BYTES_ALLOWED (std::int64_t{4} << 20)
#endif
constexpr std::int64_t MISSING_SAMPLE_BYTES_ALLOWED = QUILL_MISSING_SAMPLE_BYTES_ALLOWED;

struct XmInput {
    StreamHandle* stream;
    std::int32_t size;  // bytes in the stream; INT32_MAX when it cannot be learned
    std::int64_t missing_sample_bytes_left;  // what is left of the budget above
    // Where reading stands as the file's structure has it: past `size` once
    // a cut-off file has ended (the stream itself stops at its end).
    std::int64_t position;
    // How far the structure read so far says the file must reach.
    std::int64_t needed_end;
    // The part being read, and where the file first came up short.
    FilePart part;
    std::int32_t part_index;
    std::int32_t part_sample;
    FileCut cut;
    // Instruments that start where the file has already ended: each reads
    // its header from the same place, so needed_end counts only one of them.
    std::int32_t instruments_past_end;
    bool out_of_memory;  // an allocation failed: the song did not load for want of memory
};

// Measures the stream (seek to its end, tell) and rewinds it to the start.
XmInput xm_input_open(StreamHandle* stream);

// Reads count bytes; what the stream does not deliver is zero-filled.
// Returns the number of bytes the stream delivered.
std::int32_t xm_read(XmInput& input, void* buffer, std::int32_t count);
std::uint8_t xm_read_u8(XmInput& input);
std::uint16_t xm_read_u16(XmInput& input);
std::uint32_t xm_read_u32(XmInput& input);

// The part of the file that the reads from now on belong to.
void xm_reading(XmInput& input, FilePart part, std::int32_t index, std::int32_t sample = 0);
// The structure says that the part being read (or `part`) reaches `end`: a
// file that ends before it is cut short there.
void xm_needs_up_to(XmInput& input, std::int64_t end);
void xm_needs_up_to(XmInput& input, std::int64_t end, FilePart part, std::int32_t index, std::int32_t sample);

// Where reading stands, as the file's structure has it (see `position`).
std::int32_t xm_tell(XmInput& input);
// Absolute seek; targets beyond the 32-bit range stop at its end (past the data).
void xm_seek_to(XmInput& input, std::int64_t target);
void xm_skip(XmInput& input, std::int32_t count);

// Inline: the sample loader calls xm_le16 once per value.
inline std::uint16_t xm_le16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t xm_le32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

// Zero-filled heap memory; null when the size does not fit the address space
// or the heap refuses. A request for 0 bytes still gets a (1-byte) block.
void* xm_allocate(XmInput& input, std::uint64_t bytes);
// The same, for memory taken before there is any input.
void* xm_allocate(std::uint64_t bytes);
