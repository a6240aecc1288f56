#include <io.h>

#include "platform/platform.h"
#include "platform/text_output.h"
#include "platform/wide_text.h"

bool text_write(std::FILE* stream, const std::string& text) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // What the stream holds goes first, so that the text keeps its place.
    std::fflush(stream);
    const std::wstring wide = wide_from_utf8(text);
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(wide.size() - done > 8192 ? 8192 : wide.size() - done);
        if (!WriteConsoleW(handle, wide.data() + done, count, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

char** arguments_in_utf8(int argc, wchar_t** arguments) {
    auto** utf8 = static_cast<char**>(LocalAlloc(LMEM_ZEROINIT, sizeof(char*) * (static_cast<SIZE_T>(argc) + 1)));
    if (!utf8) ExitProcess(2);
    for (int i = 0; i < argc; ++i) {
        const std::string text = utf8_from_wide(arguments[i], wcslen(arguments[i]));
        utf8[i] = static_cast<char*>(LocalAlloc(LMEM_FIXED, text.size() + 1));
        if (!utf8[i]) ExitProcess(2);
        for (std::size_t j = 0; j <= text.size(); ++j) utf8[i][j] = text.c_str()[j];
    }
    return utf8;
}
