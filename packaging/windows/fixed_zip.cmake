# Run by CPack once it has made a package: its ZIP is rewritten by fixed_zip.py
# in a form that is the same from every machine, every entry dated from the
# commit it is built from (or from SOURCE_DATE_EPOCH, when that is given).
set(date "$ENV{SOURCE_DATE_EPOCH}")
if(date STREQUAL "")
  execute_process(COMMAND git -C ${CPACK_QUENFOLD_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_result ERROR_QUIET)
  if(git_result OR date STREQUAL "")
    # Sources without their history: the earliest date a ZIP can hold.
    set(date 0)
  endif()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    execute_process(COMMAND ${CPACK_QUENFOLD_PYTHON} ${CPACK_QUENFOLD_FIXED_ZIP} ${package} ${date}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
