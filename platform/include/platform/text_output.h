// What the programs print (messages, names, findings) is UTF-8. On Windows a
// console is given it as UTF-16 (WriteConsoleW), so that every name shows as
// it is whatever the console's code page; a file or pipe gets the UTF-8 bytes.
// Elsewhere the bytes go out as they are.
#pragma once

#include <cstdio>
#include <string>

// Writes `text` to `stream`; false when it did not all get out.
bool text_write(std::FILE* stream, const std::string& text);

#ifdef _WIN32
// The command line as Windows gives it to wmain (UTF-16), in UTF-8, for the
// programs' main functions. It lives until the process ends.
char** arguments_in_utf8(int argc, wchar_t** arguments);
#endif
