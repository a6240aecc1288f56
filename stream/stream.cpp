#include "stream/stream.h"

#include "platform/platform.h"

StreamCallbacks stream_callbacks = {};

void stream_set_callbacks(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek, StreamTell tell) {
    if (!open || !close || !read || !seek || !tell) {
        stream_callbacks = {};
        return;
    }
    stream_callbacks = {open, close, read, seek, tell};
}

bool stream_callbacks_installed() {
    const StreamCallbacks& c = stream_callbacks;
    return c.open && c.close && c.read && c.seek && c.tell;
}

StreamHandle* stream_open(std::int32_t source) {
    // Without callbacks there is nothing to open through.
    if (!stream_callbacks_installed()) return nullptr;
    auto* stream = static_cast<StreamHandle*>(LocalAlloc(LMEM_ZEROINIT, sizeof(StreamHandle)));
    if (!stream) return nullptr;
    stream->handle = stream_callbacks.open(source);
    if (!stream->handle) {
        LocalFree(stream);
        return nullptr;
    }
    return stream;
}

void stream_close(StreamHandle* stream) {
    if (!stream) return;
    if (stream_callbacks.close) stream_callbacks.close(stream->handle);
    LocalFree(stream);
}

std::int32_t stream_read(void* buffer, std::int32_t count, StreamHandle* stream) {
    if (!stream || !stream_callbacks.read) return 0;
    return stream_callbacks.read(buffer, count, stream->handle);
}

void stream_seek(StreamHandle* stream, std::int32_t offset, std::uint8_t mode) {
    if (!stream || !stream_callbacks.seek) return;
    stream_callbacks.seek(stream->handle, offset, mode);
}

std::int32_t stream_tell(StreamHandle* stream) {
    if (!stream || !stream_callbacks.tell) return 0;
    return stream_callbacks.tell(stream->handle);
}
