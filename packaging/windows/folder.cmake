# The Windows program's folder, the ZIP of it and its installer: quenfold.exe and ffmpeg.exe
# side by side, the Tcl, Tk, tkdnd and dde script libraries in lib/ (where the
# program points Tcl), and the licences of everything that goes out with it.
install(DIRECTORY ${QUENFOLD_WINDOWS_SCRIPT_LIBRARIES} DESTINATION lib
  PATTERN "*.a" EXCLUDE)
foreach(licenses IN LISTS QUENFOLD_WINDOWS_LICENSES)
  install(DIRECTORY ${licenses}/ DESTINATION licenses)
endforeach()
configure_file(windows/ffmpeg-origin.txt.in ${CMAKE_CURRENT_BINARY_DIR}/ffmpeg-origin.txt @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ffmpeg-origin.txt DESTINATION licenses)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quenfold)
set(CPACK_PACKAGE_FILE_NAME quenfold-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/windows/package_date.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/windows/fixed_zip.cmake)
set(CPACK_QUENFOLD_PYTHON ${Python3_EXECUTABLE})
set(CPACK_QUENFOLD_FIXED_ZIP ${CMAKE_CURRENT_SOURCE_DIR}/windows/fixed_zip.py)
set(CPACK_QUENFOLD_SOURCE_DIR ${PROJECT_SOURCE_DIR})

# The installer of the same folder, made from the ZIP once CPack has made it
# (windows/installer.cmake): makensis from Debian's nsis package.
find_program(QUENFOLD_MAKENSIS makensis DOC "Makes the Windows installer (Debian: nsis)")
if(NOT QUENFOLD_MAKENSIS)
  message(FATAL_ERROR "makensis makes the Windows installer and was not found: install nsis")
endif()
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QUENFOLD_LICENCE_TEXT)
# The licence page shows the text as Windows' edit controls want it: CRLF.
configure_file(windows/installer-licence.txt.in ${CMAKE_CURRENT_BINARY_DIR}/installer-licence.txt @ONLY
  NEWLINE_STYLE CRLF)
set(CPACK_QUENFOLD_MAKENSIS ${QUENFOLD_MAKENSIS})
set(CPACK_QUENFOLD_NSIS_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/windows/quenfold.nsi)
set(CPACK_QUENFOLD_LICENCE_PAGE ${CMAKE_CURRENT_BINARY_DIR}/installer-licence.txt)
set(CPACK_QUENFOLD_ICON ${PROJECT_BINARY_DIR}/artwork/quenfold.ico)
set(CPACK_QUENFOLD_INSTALLER_WORK ${CMAKE_CURRENT_BINARY_DIR}/installer)
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer.cmake)
include(CPack)
