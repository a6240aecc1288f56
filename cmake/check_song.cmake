# Checks that SONG is an XM song this player loads, with the host's xmrender
# (XMRENDER): `xmrender --check` exits 2 for a song it cannot load (1 only
# lists what it would play differently from a tracker).
#
#   cmake -DXMRENDER=path/to/xmrender -DSONG=song.xm -DSTAMP=file -P check_song.cmake
execute_process(COMMAND ${XMRENDER} --check ${SONG} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE why)
if(NOT status EQUAL 0 AND NOT status EQUAL 1)
  string(STRIP "${why}" why)
  message(FATAL_ERROR "QUILL_SONG: ${SONG} cannot be the program's song: ${why}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
