# The window toolkit of the Windows build. Tcl, Tk and tkdnd are cross-built
# from their sources into the build directory while configuring (once: reruns
# find them built), since no Windows packages of them exist to link against.
set(QUENFOLD_TKDND_ARCHIVE "${PROJECT_SOURCE_DIR}/../shared/deps/tkdnd-2.9.5-src.tar.gz"
  CACHE FILEPATH "The tkdnd 2.9.5 source archive the Windows build compiles")
set(QUENFOLD_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps)
message(STATUS "Windows dependencies in ${QUENFOLD_WINDOWS_DEPS}")
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-deps.sh ${QUENFOLD_WINDOWS_DEPS} ${QUENFOLD_TKDND_ARCHIVE}
  RESULT_VARIABLE deps_result)
if(deps_result)
  message(FATAL_ERROR "Building Tcl, Tk and tkdnd for Windows failed (see the logs in ${QUENFOLD_WINDOWS_DEPS})")
endif()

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
set(QUENFOLD_WINDOWS_LICENSES ${QUENFOLD_WINDOWS_DEPS}/licenses)
set(QUENFOLD_BUNDLED_FFMPEG ${QUENFOLD_WINDOWS_DEPS}/ffmpeg/ffmpeg.exe
  CACHE FILEPATH "The FFmpeg program a packaged build carries as ffmpeg.exe")
