# The engine's layers, lowest first: stream, module, mixer, sequencer,
# player, device. Each is a library with its own include directory that
# links only the layers below it, so a layer cannot reach a header of a
# layer above (tests/layers checks that it fails to compile). The front end,
# the tools and the tests build on top.

# The layers also go into the shared library: position-independent, and
# nothing exported but the public interface (include/quillamoro.h).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# platform/: our own Windows calls where the system has none (on Windows they
# are the system's), and what we add on every system. A file whose name ends
# in _windows is for Windows alone; cp437.cpp is for both. The console's
# pieces (title, banner, keyboard, terminal) serve the front end alone.
file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS platform/*.cpp)
if(WIN32)
  list(FILTER PLATFORM_SOURCES INCLUDE REGEX "/(cp437|[a-z0-9_]+_windows)\\.cpp$")
else()
  list(FILTER PLATFORM_SOURCES EXCLUDE REGEX "_windows\\.cpp$")
  if(QUILL_AUDIO)
    list(REMOVE_ITEM PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/platform/no_audio.cpp)
  else()
    list(REMOVE_ITEM PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/platform/sdl_audio.cpp)
  endif()
endif()
set(CONSOLE_SOURCES ${PLATFORM_SOURCES})
list(FILTER CONSOLE_SOURCES INCLUDE REGEX "/(console|console_events|console_keys|key_decoder|keyboard|process|terminal|text_output|cp437)(_windows)?\\.cpp$")
list(REMOVE_ITEM PLATFORM_SOURCES ${CONSOLE_SOURCES})

add_library(quill_platform STATIC ${PLATFORM_SOURCES})
target_include_directories(quill_platform PUBLIC ${CMAKE_SOURCE_DIR}/platform/include)
target_link_libraries(quill_platform PUBLIC Threads::Threads)
if(WIN32)
  target_link_libraries(quill_platform PUBLIC winmm user32 kernel32)
elseif(QUILL_AUDIO)
  # SDL2's headers only: the wave-out device loads the library when it opens.
  target_include_directories(quill_platform PRIVATE ${SDL2_INCLUDE_DIRS})
  target_link_libraries(quill_platform PUBLIC ${CMAKE_DL_LIBS})
endif()

add_library(quill_console STATIC ${CONSOLE_SOURCES})
target_link_libraries(quill_console PUBLIC quill_platform)

set(QUILL_LAYERS stream module mixer sequencer player device)
set(below quill_platform)
foreach(layer ${QUILL_LAYERS})
  file(GLOB layer_sources CONFIGURE_DEPENDS ${layer}/*.cpp)
  add_library(quill_${layer} STATIC ${layer_sources})
  target_include_directories(quill_${layer} PUBLIC ${CMAKE_SOURCE_DIR}/${layer}/include)
  target_link_libraries(quill_${layer} PUBLIC ${below})
  set(below quill_${layer})
endforeach()

# Everything the engine is, for the programs, tools, tests and benchmarks.
add_library(engine INTERFACE)
target_link_libraries(engine INTERFACE quill_device quill_console)

# The C interface over the layers (include/quillamoro.h), for the tests and
# for the installed library below.
add_library(quill_api STATIC api/quillamoro.cpp)
target_include_directories(quill_api PUBLIC ${CMAKE_SOURCE_DIR}/include)
target_compile_definitions(quill_api PRIVATE QUILL_BUILDING)
target_link_libraries(quill_api PUBLIC quill_device)

# The public library: the C interface and the layers, static and shared.
# Fuzzing builds link the fuzzer's runtime into programs only, and the
# Windows programs are all that is built for Windows.
option(QUILL_LIBRARY "Build the installable library (static and shared)" ON)
if(QUILL_FUZZ OR WIN32)
  set(QUILL_LIBRARY OFF)
endif()
if(NOT QUILL_LIBRARY)
  return()
endif()
set(QUILL_LIBRARY_OBJECTS $<TARGET_OBJECTS:quill_api> $<TARGET_OBJECTS:quill_platform>)
foreach(layer ${QUILL_LAYERS})
  list(APPEND QUILL_LIBRARY_OBJECTS $<TARGET_OBJECTS:quill_${layer}>)
endforeach()
set(QUILL_LIBRARY_INCLUDES $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>)

add_library(quillamoro_static STATIC ${QUILL_LIBRARY_OBJECTS})
add_library(quillamoro_shared SHARED ${QUILL_LIBRARY_OBJECTS})
foreach(library quillamoro_static quillamoro_shared)
  target_include_directories(${library} PUBLIC ${QUILL_LIBRARY_INCLUDES})
  target_link_libraries(${library} PRIVATE Threads::Threads)
  if(WIN32)
    target_link_libraries(${library} PRIVATE winmm user32 kernel32)
  elseif(QUILL_AUDIO)
    target_link_libraries(${library} PRIVATE ${CMAKE_DL_LIBS})
  endif()
  set_target_properties(${library} PROPERTIES OUTPUT_NAME quillamoro VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
endforeach()
set_target_properties(quillamoro_static PROPERTIES EXPORT_NAME quillamoro_static)
set_target_properties(quillamoro_shared PROPERTIES EXPORT_NAME quillamoro)
target_compile_definitions(quillamoro_shared PUBLIC QUILL_SHARED)
if(NOT WIN32)
  # The static library's users need the C++ runtime and threads too.
  target_link_libraries(quillamoro_static INTERFACE Threads::Threads)
endif()
if(NOT WIN32)
  # Only the interface leaves the shared library, whatever the C++ runtime's
  # inline functions would otherwise export.
  target_link_options(quillamoro_shared PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/quillamoro.map)
  set_property(TARGET quillamoro_shared APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/quillamoro.map)
endif()
