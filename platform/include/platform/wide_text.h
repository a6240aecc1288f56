// Windows takes names and console text in UTF-16; the program keeps its text
// in UTF-8 and converts at the system's door.
#pragma once

#ifdef _WIN32
#include <string>

// Unpaired surrogates and bytes that are not UTF-8 become U+FFFD.
std::wstring wide_from_utf8(const char* text, std::size_t length);
inline std::wstring wide_from_utf8(const std::string& text) { return wide_from_utf8(text.data(), text.size()); }
std::string utf8_from_wide(const wchar_t* text, std::size_t length);
inline std::string utf8_from_wide(const std::wstring& text) { return utf8_from_wide(text.data(), text.size()); }

// The system's words for an error code (GetLastError), in UTF-8, without the
// closing period and line break.
std::string system_error_text(unsigned long code);
#endif
