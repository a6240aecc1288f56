# Cross-build for 32-bit x86 Windows with Debian's MinGW-w64 (g++-mingw-w64-i686).
set(QUILL_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
# SSE2 arithmetic, not the x87 unit: the same bits as the 64-bit build.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
