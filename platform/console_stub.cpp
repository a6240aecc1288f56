// Placeholder until the terminal console lands.
#include <cstdlib>
#include <string>
#include "platform/host.h"
#include "platform/platform.h"
HANDLE GetStdHandle(DWORD) { return nullptr; }
HWND GetConsoleWindow() { return nullptr; }
BOOL SetConsoleTitleA(const char*) { return 1; }
BOOL WriteConsoleA(HANDLE, const void*, DWORD, LPDWORD, LPVOID) { return 1; }
SHORT GetAsyncKeyState(int) { return 0; }
HWND GetForegroundWindow() { return nullptr; }
void ExitProcess(UINT code) { std::exit(static_cast<int>(code)); }
std::string cp437_to_utf8(const char* bytes, std::size_t count) { return std::string(bytes, count); }
