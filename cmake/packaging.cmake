# Packages: the host build makes one Debian package per component, c812ctl
# (the tool), libc812host1 (the shared library), libc812host-dev (headers,
# pkg-config file, CMake package, examples) and python3-c812 (the module),
# each PACKAGE_VERSION_ARCH.deb; the armhf cross build makes the board
# bundle (c812a-VERSION-armhf.tar.gz). scripts/package.sh makes them all.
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
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(C812_LIB_PACKAGE libc812host${C812_HOST_SOVERSION})
  set(CPACK_COMPONENTS_ALL tool ${C812_LIB_PACKAGE} libc812host-dev python3-c812)
  set(CPACK_PACKAGE_NAME c812ctl)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Each package's shared-library needs are found among the others too.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME c812ctl)
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION electronics)
  string(CONCAT CPACK_COMPONENT_TOOL_DESCRIPTION
      "command-line tool for the C812A video processor board\n"
      "c812ctl controls the two-channel video processor board over its console\n"
      "serial line: named settings in natural units, status, the board's mode\n"
      "table, chip registers, I2C devices and file uploads. It can also start a\n"
      "simulated board on a pseudo-terminal.")

  string(TOUPPER ${C812_LIB_PACKAGE} C812_LIB_UPPER)
  set(CPACK_DEBIAN_${C812_LIB_UPPER}_PACKAGE_NAME ${C812_LIB_PACKAGE})
  set(CPACK_DEBIAN_${C812_LIB_UPPER}_PACKAGE_SECTION libs)
  # The committed list of exported names tells dependent packages the
  # version each name came with.
  # ldconfig runs through a trigger. Naming maintainer scripts that do not
  # exist keeps CPack from writing ones that call it.
  set(C812_CONTROL ${C812_PAGES}/debian/control)
  configure_file(${PROJECT_SOURCE_DIR}/host/lib/libc812host.symbols ${C812_CONTROL}/symbols COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/triggers ${C812_CONTROL}/triggers COPYONLY)
  file(REMOVE ${C812_CONTROL}/postinst ${C812_CONTROL}/postrm)
  set(CPACK_DEBIAN_${C812_LIB_UPPER}_PACKAGE_CONTROL_EXTRA
      ${C812_CONTROL}/symbols ${C812_CONTROL}/triggers ${C812_CONTROL}/postinst ${C812_CONTROL}/postrm)
  string(CONCAT CPACK_COMPONENT_${C812_LIB_UPPER}_DESCRIPTION
      "host library for the C812A video processor board\n"
      "libc812host lets host applications control the two-channel video processor\n"
      "board over its serial line, or a simulated board: settings by name, status,\n"
      "the mode table, registers, I2C devices, uploads and the board's lines.")

  set(CPACK_DEBIAN_LIBC812HOST-DEV_PACKAGE_NAME libc812host-dev)
  set(CPACK_DEBIAN_LIBC812HOST-DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_LIBC812HOST-DEV_PACKAGE_DEPENDS "${C812_LIB_PACKAGE} (= ${PROJECT_VERSION})")
  string(CONCAT CPACK_COMPONENT_LIBC812HOST-DEV_DESCRIPTION
      "host library for the C812A board - development files\n"
      "The C++ headers, the pkg-config file c812host.pc, the CMake package\n"
      "C812Host and examples in C++, CMake and Python for libc812host.")

  set(CPACK_DEBIAN_PYTHON3-C812_PACKAGE_NAME python3-c812)
  set(CPACK_DEBIAN_PYTHON3-C812_PACKAGE_SECTION python)
  # dpkg-shlibdeps finds the module's library in the build, but no package
  # of it installed: that dependency is named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
  set(CPACK_DEBIAN_PYTHON3-C812_PACKAGE_DEPENDS
      "${C812_LIB_PACKAGE} (= ${PROJECT_VERSION}), python3 (>= ${C812_PYTHON_VERSION}), python3 (<< ${C812_PYTHON_NEXT})")
  string(CONCAT CPACK_COMPONENT_PYTHON3-C812_DESCRIPTION
      "Python module for the C812A video processor board\n"
      "The module c812 drives the board or a simulated board from Python:\n"
      "settings by name, status as a dict, formats, uploads with progress,\n"
      "registers, I2C devices and the board's errors as exceptions.")

  # Debian wants the copyright and a changelog beside each package's
  # documents, and manual pages and changelogs compressed
  # (packaging_gzip.cmake does that).
  string(TIMESTAMP C812_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  foreach(pair tool:c812ctl ${C812_LIB_PACKAGE}:${C812_LIB_PACKAGE} libc812host-dev:libc812host-dev
               python3-c812:python3-c812)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 component)
    list(GET pair 1 C812_PACKAGE)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
                   ${C812_PAGES}/debian/${C812_PACKAGE}/changelog @ONLY)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${C812_PAGES}/debian/${C812_PACKAGE}/changelog
            DESTINATION share/doc/${C812_PACKAGE} COMPONENT ${component})
  endforeach()
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/packaging_gzip.cmake)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_NAME c812a)
  set(CPACK_PACKAGE_FILE_NAME c812a-${PROJECT_VERSION}-armhf)
endif()

include(CPack)
