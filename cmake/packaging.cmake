# Packages, one per build: the host build makes the Debian package of
# c812ctl (c812ctl_VERSION_ARCH.deb), the armhf cross build the board bundle
# (c812a-VERSION-armhf.tar.gz). scripts/package.sh makes both.
set(C812_PACKAGE_MAINTAINER "C812A maintainers <maintainers@users.noreply.c-seed-61e768bc.example>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "C812A maintainers")
set(CPACK_PACKAGE_CONTACT ${C812_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(NOT CMAKE_CROSSCOMPILING)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME c812ctl)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line tool for the C812A video processor board")
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
         "c812ctl controls the two-channel video processor board over its console\n"
         "serial line: named settings in natural units, status, the board's mode\n"
         "table, chip registers, I2C devices and file uploads. It can also start a\n"
         "simulated board on a pseudo-terminal.")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Debian wants the copyright and a changelog beside the documents, and
  # manual pages and changelogs compressed (packaging_gzip.cmake does that).
  string(TIMESTAMP C812_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${C812_PAGES}/changelog @ONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${C812_PAGES}/changelog
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/packaging_gzip.cmake)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_NAME c812a)
  set(CPACK_PACKAGE_FILE_NAME c812a-${PROJECT_VERSION}-armhf)
endif()

include(CPack)
