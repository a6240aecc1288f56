# Each layer may include its own headers and those of the layers below, and
# no header of a layer above: for every layer, a probe that includes its own
# chief header must build, and one that includes the chief header of the
# layer above must fail to compile (a test marked WILL_FAIL). The probes are
# built by the tests, not by the build.
set(QUILL_CHIEF_HEADERS stream/stream.h module/module.h mixer/mixer.h sequencer/sequencer.h player/player.h
  device/device.h)
list(LENGTH QUILL_LAYERS layer_count)
math(EXPR last_layer "${layer_count} - 1")
foreach(index RANGE ${last_layer})
  list(GET QUILL_LAYERS ${index} layer)
  list(GET QUILL_CHIEF_HEADERS ${index} own_header)
  if(index LESS last_layer)
    math(EXPR next_index "${index} + 1")
    list(GET QUILL_CHIEF_HEADERS ${next_index} above_header)
  else()
    # Above the device: the front end.
    set(above_header app/main_loop.h)
  endif()
  foreach(kind own above)
    set(probe_source ${CMAKE_BINARY_DIR}/generated/layer_probes/${layer}_includes_${kind}.cpp)
    file(CONFIGURE OUTPUT ${probe_source} CONTENT "#include \"${${kind}_header}\"\nint layer_probe_${kind}();\n")
    set(probe layer_probe_${layer}_${kind})
    add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${probe_source})
    target_link_libraries(${probe} PRIVATE quill_${layer})
    add_test(NAME ${probe} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${probe})
    set_tests_properties(${probe} PROPERTIES LABELS layers RESOURCE_LOCK build_tree)
    if(kind STREQUAL "above")
      set_tests_properties(${probe} PROPERTIES WILL_FAIL TRUE)
    endif()
  endforeach()
endforeach()
