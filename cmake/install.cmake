# `cmake --install`: the two programs and their manual pages; where the
# library is built, the static and shared library, the header, a pkg-config
# file and a CMake package (find_package(quillamoro) gives quillamoro::quillamoro,
# the shared library, and quillamoro::quillamoro_static).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The fuzzing build makes only the fuzz targets: there are no programs to install.
if(NOT QUILL_FUZZ)
  install(TARGETS quillamoro xmrender RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/docs/man/quillamoro.1 ${CMAKE_SOURCE_DIR}/docs/man/xmrender.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(NOT QUILL_LIBRARY)
  return()
endif()

install(TARGETS quillamoro_static quillamoro_shared EXPORT quillamoroTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/quillamoro.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(QUILL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quillamoro)
install(EXPORT quillamoroTargets NAMESPACE quillamoro:: DESTINATION ${QUILL_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/quillamoroConfig.cmake.in
  ${CMAKE_BINARY_DIR}/generated/quillamoroConfig.cmake INSTALL_DESTINATION ${QUILL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/quillamoroConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/quillamoroConfig.cmake
  ${CMAKE_BINARY_DIR}/generated/quillamoroConfigVersion.cmake DESTINATION ${QUILL_CMAKE_DIR})

# The static library needs what the C++ runtime and the sound device need.
set(QUILL_PC_LIBS_PRIVATE "-lstdc++ -lm -lpthread")
if(CMAKE_DL_LIBS)
  string(APPEND QUILL_PC_LIBS_PRIVATE " -l${CMAKE_DL_LIBS}")
endif()
# The prefix found from where the file lies, so that an installed tree can move.
file(RELATIVE_PATH QUILL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
configure_file(${CMAKE_SOURCE_DIR}/cmake/quillamoro.pc.in ${CMAKE_BINARY_DIR}/generated/quillamoro.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/quillamoro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
