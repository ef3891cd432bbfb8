# Run by CPack once it has made the ZIP (CPACK_POST_BUILD_SCRIPTS): makes the
# installer, quenfold-<version>-windows-x64-setup.exe, beside it, of the ZIP's
# own files. The installer lists each file it installs and removes exactly
# those, so the lists are made here, from the ZIP as it was just made.
set(zip "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    set(zip ${package})
  endif()
endforeach()
if(NOT zip)
  return()
endif()

set(work ${CPACK_QUENFOLD_INSTALLER_WORK})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${work}/unpacked
  COMMAND_ERROR_IS_FATAL ANY)
file(GLOB stage LIST_DIRECTORIES true ${work}/unpacked/*)
list(LENGTH stage top_folders)
if(NOT top_folders EQUAL 1)
  message(FATAL_ERROR "${zip} should hold one folder, and holds: ${stage}")
endif()

# A name as an NSIS string takes it: Windows' separator, "$" doubled. Windows
# allows no '"' in a name.
function(nsis_path relative out_var)
  string(REPLACE "/" "\\" native "${relative}")
  string(REPLACE "$" "$$" native "${native}")
  set(${out_var} "${native}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${stage} ${stage}/*)
list(SORT entries)
set(files)
set(folders)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${stage}/${entry})
    list(APPEND folders ${entry})
  else()
    list(APPEND files ${entry})
  endif()
endforeach()

# Every folder first, so that one the ZIP holds empty is made too.
set(install "!macro InstallFiles\n")
foreach(folder IN LISTS folders)
  nsis_path("${folder}" native)
  string(APPEND install "  CreateDirectory \"$INSTDIR\\${native}\"\n")
endforeach()
set(current "-")
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT folder STREQUAL current)
    nsis_path("${folder}" native)
    if(folder STREQUAL "")
      string(APPEND install "  SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "  SetOutPath \"$INSTDIR\\${native}\"\n")
    endif()
    set(current "${folder}")
  endif()
  string(APPEND install "  File \"${stage}/${file}\"\n")
endforeach()
string(APPEND install "!macroend\n\n")

set(remove "!macro RemoveFiles\n")
foreach(file IN LISTS files)
  nsis_path("${file}" native)
  string(APPEND remove "  Delete \"$INSTDIR\\${native}\"\n")
endforeach()
# A folder after the folders in it; RMDir leaves one that is not empty.
list(REVERSE folders)
foreach(folder IN LISTS folders)
  nsis_path("${folder}" native)
  string(APPEND remove "  RMDir \"$INSTDIR\\${native}\"\n")
endforeach()
string(APPEND remove "!macroend\n")
file(WRITE ${work}/files.nsh "${install}${remove}")

# Where CPack puts the ZIP (it is made in a folder of its own, then moved).
set(installer ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-setup.exe)
execute_process(
  COMMAND ${CPACK_QUENFOLD_MAKENSIS} -NOCONFIG -V2 -WX -INPUTCHARSET UTF8
    -DVERSION=${CPACK_PACKAGE_VERSION} -DFILES=${work}/files.nsh
    -DLICENCE=${CPACK_QUENFOLD_LICENCE_PAGE} -DICON=${CPACK_QUENFOLD_ICON} -DOUTFILE=${installer}
    ${CPACK_QUENFOLD_NSIS_SCRIPT}
  COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "CPack: - installer: ${installer} generated.")
