/*
 * Every stream call checks its handle, then forwards to the callback table the handle was opened
 * through. Opening allocates a zeroed handle and keeps it only when the open callback returns
 * non-null. Closing calls the close callback, then frees the handle. A null stream reads and tells
 * 0 and seeks nothing.
 */
#include "stream/stream.h"

#include "platform/platform.h"

void stream_set_callbacks(StreamCallbacks* callbacks, StreamOpen open, StreamClose close, StreamRead read,
                          StreamSeek seek, StreamTell tell, void* context) {
    if (!callbacks) return;
    // One null callback clears the whole table, so a table holds all five or none.
    if (!open || !close || !read || !seek || !tell) {
        *callbacks = {};
        return;
    }
    *callbacks = {open, close, read, seek, tell, context};
}

bool stream_callbacks_installed(const StreamCallbacks* callbacks) {
    return callbacks && callbacks->open && callbacks->close && callbacks->read && callbacks->seek && callbacks->tell;
}

StreamHandle* stream_open(const StreamCallbacks* callbacks, std::int32_t source) {
    // Without callbacks there is nothing to open through.
    if (!stream_callbacks_installed(callbacks)) return nullptr;
    auto* stream = static_cast<StreamHandle*>(LocalAlloc(LMEM_ZEROINIT, sizeof(StreamHandle)));
    if (!stream) return nullptr;
    stream->callbacks = callbacks;
    stream->handle = callbacks->open(callbacks->context, source);
    // A null from open (the memory file before memfile_use, say) frees the handle at once.
    if (!stream->handle) {
        LocalFree(stream);
        return nullptr;
    }
    return stream;
}

void stream_close(StreamHandle* stream) {
    if (!stream) return;
    // The close callback runs through the table before the handle holding its pointer is freed.
    stream->callbacks->close(stream->handle);
    LocalFree(stream);
}

std::int32_t stream_read(void* buffer, std::int32_t count, StreamHandle* stream) {
    if (!stream) return 0;
    return stream->callbacks->read(buffer, count, stream->handle);
}

void stream_seek(StreamHandle* stream, std::int32_t offset, std::uint8_t mode) {
    if (!stream) return;
    stream->callbacks->seek(stream->handle, offset, mode);
}

std::int32_t stream_tell(StreamHandle* stream) {
    if (!stream) return 0;
    return stream->callbacks->tell(stream->handle);
}
