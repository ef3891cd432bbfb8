# The window toolkit of the Windows build. Tcl, Tk and tkdnd, and the FFmpeg
# the program carries, are cross-built from their sources while configuring,
# since no Windows packages of them exist to link against. They are built once
# into a cache outside the tree, keyed by all that goes into them, and linked
# into the build directory (scripts/windows-deps.sh).
set(QUENFOLD_TKDND_ARCHIVE "" CACHE FILEPATH
  "A local copy of tkdnd 2.9.5's source archive; when empty, the build fetches tkdnd with git")
set(deps_links ${CMAKE_BINARY_DIR}/deps)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QUENFOLD_TKDND_ARCHIVE=${QUENFOLD_TKDND_ARCHIVE}
    ${PROJECT_SOURCE_DIR}/scripts/windows-deps.sh ${deps_links}
  RESULT_VARIABLE deps_result)
if(deps_result)
  message(FATAL_ERROR "Building Tcl, Tk, tkdnd and FFmpeg for Windows failed (see the messages above)")
endif()
file(REAL_PATH ${deps_links}/tk QUENFOLD_WINDOWS_DEPS)
file(REAL_PATH ${deps_links}/ffmpeg QUENFOLD_WINDOWS_FFMPEG)
message(STATUS "Windows dependencies in ${QUENFOLD_WINDOWS_DEPS} and ${QUENFOLD_WINDOWS_FFMPEG}")

set(windows_prefix ${QUENFOLD_WINDOWS_DEPS}/prefix)
set(TCL_INCLUDE_PATH ${windows_prefix}/include)
set(TK_INCLUDE_PATH ${windows_prefix}/include)
# Static libraries in link order, then the system libraries Tk's configuration names.
file(STRINGS ${windows_prefix}/lib/tkConfig.sh tk_libs_line REGEX "^TK_LIBS=")
string(REGEX REPLACE "^TK_LIBS='(.*)'$" "\\1" tk_system_libs "${tk_libs_line}")
separate_arguments(tk_system_libs UNIX_COMMAND "${tk_system_libs}")
set(TK_LIBRARY ${windows_prefix}/lib/libtk86.a ${windows_prefix}/lib/libtkstub86.a)
set(TCL_LIBRARY ${windows_prefix}/lib/libtcl86.a ${windows_prefix}/lib/libtclstub86.a ${tk_system_libs})
# Tk's cursors, bitmaps and dialogs, linked into the program as resources.
set(QUENFOLD_TK_RESOURCE_DIR ${QUENFOLD_WINDOWS_DEPS}/tk-rc)
# The script libraries the program ships in its folder's lib/.
set(QUENFOLD_WINDOWS_SCRIPT_LIBRARIES
  ${windows_prefix}/lib/tcl8.6 ${windows_prefix}/lib/tcl8 ${windows_prefix}/lib/tk8.6
  ${windows_prefix}/lib/tkdnd2.9.5 ${windows_prefix}/lib/dde1.4)
set(QUENFOLD_WINDOWS_LICENSES ${QUENFOLD_WINDOWS_DEPS}/licenses ${QUENFOLD_WINDOWS_FFMPEG}/licenses)
# Forced: the cache holds one build per key, and a changed input moves it.
set(QUENFOLD_BUNDLED_FFMPEG ${QUENFOLD_WINDOWS_FFMPEG}/ffmpeg.exe
  CACHE FILEPATH "The FFmpeg program a packaged build carries as ffmpeg.exe" FORCE)
# What licenses/ffmpeg-origin.txt says of how it was built.
file(READ ${QUENFOLD_WINDOWS_FFMPEG}/build-record.txt QUENFOLD_FFMPEG_BUILD_RECORD)
