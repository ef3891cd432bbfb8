# Run by CPack once it has made a package: its ZIP is rewritten by fixed_zip.py
# in a form that is the same from every machine, every entry dated
# SOURCE_DATE_EPOCH (which package_date.cmake sets).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    execute_process(COMMAND ${CPACK_QUENFOLD_PYTHON} ${CPACK_QUENFOLD_FIXED_ZIP} ${package} $ENV{SOURCE_DATE_EPOCH}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
