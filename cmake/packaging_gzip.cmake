# Before the Debian packages are made: manual pages and changelogs
# compressed as Debian wants them (gzip -9n, no time stamp in the file), in
# every component's tree.
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE files ${CPACK_TEMPORARY_DIRECTORY}/*)
  list(FILTER files INCLUDE REGEX "/share/man/man[^/]*/[^/]*\\.[0-9]$|/share/doc/[^/]*/changelog$")
  foreach(file IN LISTS files)
    execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
