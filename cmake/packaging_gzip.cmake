# Before the Debian package is made: manual pages and the changelog
# compressed as Debian wants them (gzip -9n, no time stamp in the file).
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE pages ${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man*/*.[0-9]
       ${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/*/changelog)
  foreach(file IN LISTS pages)
    execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
