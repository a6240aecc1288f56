// The C++ runtime's failure paths, as a program without exceptions takes
// them. The engine and the programs throw and catch nothing: a failed
// allocation or a misused string can only end the process. Linked statically,
// the runtime's own versions of these functions bring the whole exception
// machinery (unwinder, type information, a name demangler, thread-local
// storage over winpthreads): about 200 KB, most of the program. Ours end the
// process at once, as an uncaught exception would have.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace {
[[noreturn]] void runtime_failure() { std::abort(); }
}  // namespace

void* operator new(std::size_t bytes) {
    void* memory = std::malloc(bytes > 0 ? bytes : 1);
    if (!memory) runtime_failure();
    return memory;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return std::malloc(bytes > 0 ? bytes : 1); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return std::malloc(bytes > 0 ? bytes : 1);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

// What the standard library's inline code calls where it would throw.
namespace std {
void __throw_bad_alloc() { runtime_failure(); }
void __throw_bad_array_new_length() { runtime_failure(); }
void __throw_length_error(const char*) { runtime_failure(); }
void __throw_logic_error(const char*) { runtime_failure(); }
void __throw_invalid_argument(const char*) { runtime_failure(); }
void __throw_out_of_range(const char*) { runtime_failure(); }
void __throw_out_of_range_fmt(const char*, ...) { runtime_failure(); }
void __throw_bad_function_call() { runtime_failure(); }
}  // namespace std

// std::terminate's default handler names the exception, with a demangler of
// its own; there is no exception to name.
namespace __gnu_cxx {
void __verbose_terminate_handler() { runtime_failure(); }
}  // namespace __gnu_cxx

// printf and its kin. With the C++ runtime, MinGW sends them to a C99
// formatter of its own (with a correctly rounding float printer, about 25 KB);
// the system's msvcrt.dll formats everything the programs print (integers
// and text) the same, once the C99 length modifiers are spelt its way.
namespace {
std::string system_format(const char* format) {
    std::string translated;
    for (const char* c = format; *c; ++c) {
        translated += *c;
        if (*c != '%') continue;
        // Flags, width and precision pass as they are.
        while (c[1] && std::string_view("-+ #0123456789.*").find(c[1]) != std::string_view::npos) translated += *++c;
        if (c[1] == 'l' && c[2] == 'l') {
            translated += "I64";
            c += 2;
        } else if (c[1] == 'z' || c[1] == 't') {
            translated += 'I';
            ++c;
        } else if (c[1] == 'j') {
            translated += "I64";
            ++c;
        }
    }
    return translated;
}
}  // namespace

extern "C" int __mingw_vsnprintf(char* out, std::size_t size, const char* format, va_list arguments) {
    const std::string system = system_format(format);
    va_list measuring;
    va_copy(measuring, arguments);
    const int needed = _vscprintf(system.c_str(), measuring);
    va_end(measuring);
    if (size > 0 && needed >= 0) {
        // msvcrt leaves a cut text unterminated.
        _vsnprintf(out, size - 1, system.c_str(), arguments);
        out[static_cast<std::size_t>(needed) < size - 1 ? static_cast<std::size_t>(needed) : size - 1] = '\0';
    }
    return needed;
}

extern "C" int __mingw_vsprintf(char* out, const char* format, va_list arguments) {
    return __ms_vsprintf(out, system_format(format).c_str(), arguments);
}

extern "C" int __mingw_vfprintf(std::FILE* stream, const char* format, va_list arguments) {
    return __ms_vfprintf(stream, system_format(format).c_str(), arguments);
}

extern "C" int __mingw_vprintf(const char* format, va_list arguments) {
    return __ms_vprintf(system_format(format).c_str(), arguments);
}
