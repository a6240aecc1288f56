// The stream layer's edges: the memory file over the embedded song at its
// ends, the caller's callback tables, and null handles.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/embedded_module.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "stream/stream.h"

namespace {
// A stream over the embedded song, through a memory file and table of its own.
class EmbeddedMemoryFile : public ::testing::Test {
protected:
    void SetUp() override {
        memfile_use(&file, embedded_module, embedded_module_size);
        callbacks = memfile_callbacks(&file);
        stream = stream_open(&callbacks, 0);
        ASSERT_NE(stream, nullptr);
        size = embedded_module_size;
        ASSERT_GT(size, 100);
    }
    void TearDown() override { stream_close(stream); }
    MemoryFile file{};
    StreamCallbacks callbacks{};
    StreamHandle* stream = nullptr;
    std::int32_t size = 0;
};

constexpr unsigned char untouched = 0xA5;
}  // namespace

TEST_F(EmbeddedMemoryFile, ReadsFromTheStartOfTheEmbeddedSong) {
    char id[17];
    EXPECT_EQ(stream_read(id, 17, stream), 17);
    EXPECT_EQ(std::memcmp(id, "Extended Module: ", 17), 0);
    EXPECT_EQ(stream_tell(stream), 17);
    EXPECT_EQ(file.memfile_size, embedded_module_size);
}

TEST_F(EmbeddedMemoryFile, ReadAtTheEndDeliversWhatRemainsThenNothing) {
    stream_seek(stream, size - 4, STREAM_SEEK_SET);
    unsigned char buffer[10];
    std::memset(buffer, untouched, sizeof buffer);
    EXPECT_EQ(stream_read(buffer, 10, stream), 4);
    EXPECT_EQ(std::memcmp(buffer, embedded_module + size - 4, 4), 0);
    for (int i = 4; i < 10; ++i) EXPECT_EQ(buffer[i], untouched) << i;
    EXPECT_EQ(stream_tell(stream), size);

    std::memset(buffer, untouched, sizeof buffer);
    EXPECT_EQ(stream_read(buffer, 10, stream), 0);
    for (unsigned char byte : buffer) EXPECT_EQ(byte, untouched);
    EXPECT_EQ(stream_tell(stream), size);
}

TEST_F(EmbeddedMemoryFile, NegativeReadCountReadsNothing) {
    stream_seek(stream, 100, STREAM_SEEK_SET);
    unsigned char buffer[8];
    std::memset(buffer, untouched, sizeof buffer);
    EXPECT_EQ(stream_read(buffer, -5, stream), 0);
    EXPECT_EQ(stream_tell(stream), 100);
    for (unsigned char byte : buffer) EXPECT_EQ(byte, untouched);
}

TEST_F(EmbeddedMemoryFile, OpeningAgainDoesNotRewind) {
    stream_seek(stream, 50, STREAM_SEEK_SET);
    void* again = memfile_open(&file, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(memfile_tell(again), 50);
}

TEST_F(EmbeddedMemoryFile, SeekTargetsStayWithinTheData) {
    struct Case {
        std::int32_t from;
        std::int32_t offset;
        std::uint8_t mode;
        std::int32_t expected;  // written from the size, which is known only here
    };
    const std::int32_t end = size;
    const Case cases[] = {
        {0, 20, 0, 20},
        {0, end + 1, 0, end},          // past the end: stops at the end
        {0, INT_MAX, 0, end},
        {100, 0, 2, end},              // mode 2, offset 0: the end
        {0, -10, 2, end - 10},
        {0, -10, 7, end - 10},         // any mode above 1 counts from the end
        {0, -1, 255, end - 1},
        {10, 5, 1, 15},
        {end - 5, 10, 1, end},
        {end, INT_MAX, 1, end},        // no overflow on the way
        {0, -5, 0, 0},                 // below 0: stops at 0
        {3, -4, 1, 0},
        {0, INT_MIN, 2, 0},
    };
    for (const Case& c : cases) {
        stream_seek(stream, c.from, STREAM_SEEK_SET);
        ASSERT_EQ(stream_tell(stream), c.from);
        stream_seek(stream, c.offset, c.mode);
        EXPECT_EQ(stream_tell(stream), c.expected)
            << "from " << c.from << ", offset " << c.offset << ", mode " << int{c.mode};
    }
}

TEST_F(EmbeddedMemoryFile, ReadAfterASeekBelowZeroStartsAtTheFirstByte) {
    stream_seek(stream, -20, STREAM_SEEK_SET);
    unsigned char byte = 0;
    EXPECT_EQ(stream_read(&byte, 1, stream), 1);
    EXPECT_EQ(byte, embedded_module[0]);
}

namespace {
// Callbacks that record how the handle layer called them.
int dummy_state;
void* const fake_handle = &dummy_state;
int table_context;  // what the fakes' table carries to their open
struct Calls {
    int open, close, read, seek, tell;
    void* context_seen;
    std::int32_t source_seen;
    void* handle_seen;
    std::int32_t count_seen, offset_seen;
    std::uint8_t mode_seen;
    void* buffer_seen;
} calls;
void* fake_open_result = fake_handle;

void* fake_open(void* context, std::int32_t source) {
    ++calls.open;
    calls.context_seen = context;
    calls.source_seen = source;
    return fake_open_result;
}
void fake_close(void* handle) {
    ++calls.close;
    calls.handle_seen = handle;
}
std::int32_t fake_read(void* buffer, std::int32_t count, void* handle) {
    ++calls.read;
    calls.buffer_seen = buffer;
    calls.count_seen = count;
    calls.handle_seen = handle;
    return 7;
}
void fake_seek(void* handle, std::int32_t offset, std::uint8_t mode) {
    ++calls.seek;
    calls.handle_seen = handle;
    calls.offset_seen = offset;
    calls.mode_seen = mode;
}
std::int32_t fake_tell(void* handle) {
    ++calls.tell;
    calls.handle_seen = handle;
    return 1234;
}

// A table of the recording callbacks, owned by the test.
class StreamLayer : public ::testing::Test {
protected:
    void SetUp() override {
        calls = {};
        fake_open_result = fake_handle;
        stream_set_callbacks(&table, fake_open, fake_close, fake_read, fake_seek, fake_tell, &table_context);
    }
    void TearDown() override { heap_fail_after(-1); }
    StreamCallbacks table{};
};

bool table_empty(const StreamCallbacks& c) {
    return !c.open && !c.close && !c.read && !c.seek && !c.tell && !c.context;
}
// The heap hands out zero-filled, 16-byte aligned blocks, small and large
// alike, and takes each back.
TEST(Heap, BlocksOfEverySizeAreZeroedAlignedAndFreed) {
    for (SIZE_T bytes : {SIZE_T{0}, SIZE_T{1}, SIZE_T{17}, SIZE_T{65535}, SIZE_T{65536}, SIZE_T{3} << 20 | 7}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        for (SIZE_T i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0);
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(LocalFree(block), nullptr);
    }
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

// Blocks that live at the same time never share a byte; freed in any order,
// their space comes back zero-filled.
TEST(Heap, LiveBlocksKeepTheirBytesAndFreedSpaceComesBackZeroed) {
    constexpr int BLOCK_COUNT = 40;
    constexpr SIZE_T BLOCK_BYTES = (SIZE_T{512} << 10) + 40;
    for (int round = 0; round < 2; ++round) {
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < BLOCK_COUNT; ++i) {
            auto* block = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, BLOCK_BYTES));
            ASSERT_NE(block, nullptr);
            for (SIZE_T k = 0; k < BLOCK_BYTES; k += 4093) ASSERT_EQ(block[k], 0) << "block " << i;
            ASSERT_EQ(block[BLOCK_BYTES - 1], 0);
            std::memset(block, i + 1, BLOCK_BYTES);
            blocks.push_back(block);
        }
        // Every other block first, then the rest: regions empty out in no particular order.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = pass; i < BLOCK_COUNT; i += 2) {
                for (SIZE_T k = 0; k < BLOCK_BYTES; k += 4093) ASSERT_EQ(blocks[i][k], i + 1) << "block " << i;
                ASSERT_EQ(blocks[i][BLOCK_BYTES - 1], i + 1);
                EXPECT_EQ(LocalFree(blocks[i]), nullptr);
            }
        }
    }
}

}  // namespace

TEST_F(StreamLayer, AnyNullCallbackEmptiesTheWholeTable) {
    for (int missing = 0; missing < 5; ++missing) {
        stream_set_callbacks(&table, fake_open, fake_close, fake_read, fake_seek, fake_tell, &table_context);
        ASSERT_FALSE(table_empty(table));
        ASSERT_TRUE(stream_callbacks_installed(&table));
        stream_set_callbacks(&table, missing == 0 ? nullptr : fake_open, missing == 1 ? nullptr : fake_close,
                             missing == 2 ? nullptr : fake_read, missing == 3 ? nullptr : fake_seek,
                             missing == 4 ? nullptr : fake_tell, &table_context);
        EXPECT_TRUE(table_empty(table)) << "callback " << missing << " missing";
        EXPECT_FALSE(stream_callbacks_installed(&table)) << "callback " << missing << " missing";
    }
}

TEST_F(StreamLayer, OpenWithoutCallbacksReturnsNull) {
    stream_set_callbacks(&table, fake_open, fake_close, fake_read, nullptr, fake_tell);
    EXPECT_EQ(stream_open(&table, 0), nullptr);
    EXPECT_EQ(stream_open(nullptr, 0), nullptr);  // no table at all
    EXPECT_EQ(calls.open, 0);
}

TEST_F(StreamLayer, OpenThatFailsReturnsNull) {
    fake_open_result = nullptr;
    EXPECT_EQ(stream_open(&table, 3), nullptr);
    EXPECT_EQ(calls.open, 1);
    EXPECT_EQ(calls.close, 0);
}

TEST_F(StreamLayer, OpenWithoutMemoryForTheHandleReturnsNull) {
    heap_fail_after(0);
    EXPECT_EQ(stream_open(&table, 0), nullptr);
}

TEST_F(StreamLayer, NullStreamsGiveZeroAndCallNothing) {
    unsigned char buffer[4];
    std::memset(buffer, untouched, sizeof buffer);
    EXPECT_EQ(stream_read(buffer, 4, nullptr), 0);
    EXPECT_EQ(stream_tell(nullptr), 0);
    stream_seek(nullptr, 10, STREAM_SEEK_SET);
    stream_close(nullptr);
    EXPECT_EQ(calls.read + calls.tell + calls.seek + calls.close, 0);
    for (unsigned char byte : buffer) EXPECT_EQ(byte, untouched);
}

TEST_F(StreamLayer, HandleFunctionsPassTheOpenedHandleAndTheirArguments) {
    StreamHandle* stream = stream_open(&table, 5);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(calls.context_seen, &table_context);
    EXPECT_EQ(calls.source_seen, 5);
    EXPECT_EQ(stream->handle, fake_handle);
    EXPECT_EQ(stream->callbacks, &table);
    char buffer[16];
    EXPECT_EQ(stream_read(buffer, 16, stream), 7);
    EXPECT_EQ(calls.buffer_seen, buffer);
    EXPECT_EQ(calls.count_seen, 16);
    EXPECT_EQ(calls.handle_seen, fake_handle);
    calls.handle_seen = nullptr;
    stream_seek(stream, -3, STREAM_SEEK_CUR);
    EXPECT_EQ(calls.handle_seen, fake_handle);
    EXPECT_EQ(calls.offset_seen, -3);
    EXPECT_EQ(calls.mode_seen, STREAM_SEEK_CUR);
    calls.handle_seen = nullptr;
    EXPECT_EQ(stream_tell(stream), 1234);
    EXPECT_EQ(calls.handle_seen, fake_handle);
    calls.handle_seen = nullptr;
    stream_close(stream);
    EXPECT_EQ(calls.close, 1);
    EXPECT_EQ(calls.handle_seen, fake_handle);
}

// Two tables at once: each stream calls only the callbacks of the table it
// was opened through.
TEST_F(StreamLayer, EachStreamUsesTheTableItWasOpenedThrough) {
    MemoryFile file{};
    memfile_use(&file, embedded_module, embedded_module_size);
    const StreamCallbacks memory_table = memfile_callbacks(&file);
    StreamHandle* fake_stream = stream_open(&table, 0);
    StreamHandle* memory_stream = stream_open(&memory_table, 0);
    ASSERT_NE(fake_stream, nullptr);
    ASSERT_NE(memory_stream, nullptr);
    EXPECT_EQ(calls.open, 1);

    char id[17];
    EXPECT_EQ(stream_read(id, 17, memory_stream), 17);
    EXPECT_EQ(std::memcmp(id, "Extended Module: ", 17), 0);
    stream_seek(memory_stream, 3, STREAM_SEEK_CUR);
    EXPECT_EQ(stream_tell(memory_stream), 20);
    EXPECT_EQ(calls.read + calls.seek + calls.tell, 0);

    EXPECT_EQ(stream_read(id, 4, fake_stream), 7);
    stream_seek(fake_stream, 0, STREAM_SEEK_SET);
    EXPECT_EQ(stream_tell(fake_stream), 1234);
    EXPECT_EQ(calls.read, 1);
    EXPECT_EQ(calls.seek, 1);
    EXPECT_EQ(calls.tell, 1);
    EXPECT_EQ(file.memfile_position, 20) << "the fake stream moved the memory file";

    stream_close(memory_stream);
    EXPECT_EQ(calls.close, 0);
    stream_close(fake_stream);
    EXPECT_EQ(calls.close, 1);
}

// Two memory files over different bytes, read in turns: each keeps its own
// bytes and position. One never given bytes does not open.
TEST(MemoryFiles, EachReadsItsOwnBytesFromItsOwnPosition) {
    const std::uint8_t first_bytes[6] = {1, 2, 3, 4, 5, 6};
    const std::uint8_t second_bytes[4] = {9, 8, 7, 6};
    MemoryFile first{}, second{};
    memfile_use(&first, first_bytes, 6);
    memfile_use(&second, second_bytes, 4);
    const StreamCallbacks first_table = memfile_callbacks(&first);
    const StreamCallbacks second_table = memfile_callbacks(&second);
    StreamHandle* a = stream_open(&first_table, 0);
    StreamHandle* b = stream_open(&second_table, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    std::uint8_t got[8] = {};
    EXPECT_EQ(stream_read(got, 2, a), 2);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 2);
    EXPECT_EQ(stream_read(got, 3, b), 3);
    EXPECT_EQ(got[0], 9);
    EXPECT_EQ(got[2], 7);
    stream_seek(a, -1, STREAM_SEEK_END);
    EXPECT_EQ(stream_tell(b), 3);
    EXPECT_EQ(stream_read(got, 8, b), 1);
    EXPECT_EQ(got[0], 6);
    EXPECT_EQ(stream_tell(a), 5);
    EXPECT_EQ(stream_read(got, 8, a), 1);
    EXPECT_EQ(got[0], 6);
    stream_seek(b, 0, STREAM_SEEK_SET);
    EXPECT_EQ(stream_tell(a), 6);
    EXPECT_EQ(stream_read(got, 1, b), 1);
    EXPECT_EQ(got[0], 9);
    stream_close(a);
    stream_close(b);

    MemoryFile unused{};
    const StreamCallbacks unused_table = memfile_callbacks(&unused);
    EXPECT_EQ(stream_open(&unused_table, 0), nullptr);
}

TEST(ByteRoutines, CopyGoesLowestAddressFirstAndCountsBelowOneDoNothing) {
    // Copying one byte up onto itself repeats the first byte: the lowest
    // address is copied first.
    unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    mem_copy(bytes + 1, bytes, 4);
    const unsigned char smeared[6] = {1, 1, 1, 1, 1, 6};
    EXPECT_EQ(std::memcmp(bytes, smeared, 6), 0);

    unsigned char kept[3] = {7, 8, 9};
    mem_copy(kept, bytes, 0);
    mem_copy(kept, bytes, -2);
    mem_clear(kept, 0);
    mem_clear(kept, -1);
    EXPECT_EQ(kept[0], 7);
    EXPECT_EQ(kept[2], 9);
    mem_clear(kept, 2);
    EXPECT_EQ(kept[0], 0);
    EXPECT_EQ(kept[1], 0);
    EXPECT_EQ(kept[2], 9);
}

// Every placement of a 5-byte copy within 12 bytes, against the byte loop
// the routine is defined by: lowest address first.
TEST(ByteRoutines, CopyMatchesTheByteLoopForEveryOverlap) {
    for (int from = 0; from <= 7; ++from) {
        for (int to = 0; to <= 7; ++to) {
            unsigned char bytes[12];
            unsigned char expected[12];
            for (int k = 0; k < 12; ++k) bytes[k] = expected[k] = static_cast<unsigned char>(k + 1);
            for (int k = 0; k < 5; ++k) expected[to + k] = expected[from + k];
            mem_copy(bytes + to, bytes + from, 5);
            EXPECT_EQ(std::memcmp(bytes, expected, 12), 0) << "from " << from << " to " << to;
        }
    }
}
