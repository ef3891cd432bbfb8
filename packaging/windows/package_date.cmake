# Read by CPack before it makes each package: every date in the package is the
# commit's (or SOURCE_DATE_EPOCH's, when that is given), the time stamps that
# strip writes into the programs' PE headers among them, so that two builds of
# one commit give the same bytes.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C ${CPACK_QUENFOLD_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_result ERROR_QUIET)
  if(git_result OR date STREQUAL "")
    # Sources without their history.
    set(date 0)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${date})
endif()
