# Install rules. The host build installs c812ctl with its manual page, shell
# completion and documents (component tool), the host library's shared
# library (libc812host1), its headers, pkg-config file, CMake package and
# examples (libc812host-dev) and the Python module (python3-c812); the cross
# build installs the board program with the shipped mode table, flat, as the
# board's working directory holds them (component board).
# cmake/packaging.cmake packs each component.

# The documents go where Debian looks for the tool's package.
set(CMAKE_INSTALL_DOCDIR "share/doc/c812ctl" CACHE PATH "documentation of c812ctl")
include(GNUInstallDirs)
# Debian's multiarch directory under any prefix: ld.so and pkg-config look
# there under /usr/local too.
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()

set(C812_PAGES ${CMAKE_BINARY_DIR}/pages)
file(MAKE_DIRECTORY ${C812_PAGES})
configure_file(${PROJECT_SOURCE_DIR}/docs/C812A.1.in ${C812_PAGES}/C812A.1 @ONLY)

if(NOT CMAKE_CROSSCOMPILING)
  # Written by the tool itself from its parser and command table, so they list
  # exactly what this build of it takes.
  set(C812_GENERATED_PAGES man c812ctl.1 bash c812ctl)
  set(C812_PAGE_FILES)
  while(C812_GENERATED_PAGES)
    list(POP_FRONT C812_GENERATED_PAGES kind name)
    add_custom_command(OUTPUT ${C812_PAGES}/${name}
      COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:c812ctl> -DKIND=${kind}
              -DTABLE=${PROJECT_SOURCE_DIR}/data/ORVANTA_SigModeTBL.csv
              -DOUT=${C812_PAGES}/${name} -P ${PROJECT_SOURCE_DIR}/cmake/generate_page.cmake
      DEPENDS c812ctl ${PROJECT_SOURCE_DIR}/cmake/generate_page.cmake
              ${PROJECT_SOURCE_DIR}/data/ORVANTA_SigModeTBL.csv
      COMMENT "Writing ${name} (${kind}) from c812ctl's command table")
    list(APPEND C812_PAGE_FILES ${C812_PAGES}/${name})
  endwhile()
  add_custom_target(c812ctl_pages ALL DEPENDS ${C812_PAGE_FILES})

  install(TARGETS c812ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${C812_PAGES}/c812ctl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  install(FILES ${C812_PAGES}/c812ctl
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tool)
  # README and docs/ keep the source tree's layout, so every reference of one
  # document to another (docs/NAME.md) holds where they are installed.
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
  install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT tool
          FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

  # The host library. The package files locate the prefix from where they
  # lie, so the tree works under any --prefix.
  set(C812_HOST_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/C812Host)
  install(TARGETS c812host_shared EXPORT C812HostTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libc812host1
                  NAMELINK_COMPONENT libc812host-dev)
  install(DIRECTORY include/c812 ${PROJECT_BINARY_DIR}/include/c812
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT libc812host-dev
          FILES_MATCHING PATTERN "*.h")
  file(RELATIVE_PATH C812_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  configure_file(cmake/host-library/c812host.pc.in ${C812_PAGES}/c812host.pc @ONLY)
  install(FILES ${C812_PAGES}/c812host.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT libc812host-dev)
  install(EXPORT C812HostTargets NAMESPACE C812Host:: DESTINATION ${C812_HOST_CMAKEDIR}
          COMPONENT libc812host-dev)
  include(CMakePackageConfigHelpers)
  configure_package_config_file(cmake/host-library/C812HostConfig.cmake.in
                                ${C812_PAGES}/C812HostConfig.cmake
                                INSTALL_DESTINATION ${C812_HOST_CMAKEDIR})
  write_basic_package_version_file(${C812_PAGES}/C812HostConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${C812_PAGES}/C812HostConfig.cmake ${C812_PAGES}/C812HostConfigVersion.cmake
          DESTINATION ${C812_HOST_CMAKEDIR} COMPONENT libc812host-dev)
  install(FILES docs/host-library.md DESTINATION share/doc/libc812host-dev
          COMPONENT libc812host-dev)
  install(DIRECTORY examples/ DESTINATION share/doc/libc812host-dev/examples
          COMPONENT libc812host-dev)
  # Where Debian's python3 looks: lib/python3/dist-packages for a package
  # (prefix /usr), lib/python3.N/dist-packages under any other prefix (as
  # /usr/local). Chosen when installing, since --prefix may change it then;
  # the build tree's search path is removed, and the symbols stripped for a
  # package, as install(TARGETS) would.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(c812_python_dir \"\${CMAKE_INSTALL_PREFIX}/lib/python3/dist-packages\")
    else()
      set(c812_python_dir \"\${CMAKE_INSTALL_PREFIX}/lib/python${C812_PYTHON_VERSION}/dist-packages\")
    endif()
    file(INSTALL \"$<TARGET_FILE:c812_python>\" DESTINATION \"\${c812_python_dir}\")
    set(c812_module \"\$ENV{DESTDIR}\${c812_python_dir}/$<TARGET_FILE_NAME:c812_python>\")
    file(RPATH_REMOVE FILE \"\${c812_module}\")
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${c812_module}\")
    endif()
    " COMPONENT python3-c812)
else()
  install(TARGETS C812A RUNTIME DESTINATION . COMPONENT board)
  install(FILES data/ORVANTA_SigModeTBL.csv ${C812_PAGES}/C812A.1 DESTINATION . COMPONENT board)
  # The README states what this C812A needs of the board's root file system.
  add_custom_command(OUTPUT ${C812_PAGES}/README
    COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DPROGRAM=$<TARGET_FILE:C812A>
            -DDOC=${PROJECT_SOURCE_DIR}/docs/board-bundle.md -DOUT=${C812_PAGES}/README
            -P ${PROJECT_SOURCE_DIR}/cmake/board_requirements.cmake
    DEPENDS C812A ${PROJECT_SOURCE_DIR}/docs/board-bundle.md
            ${PROJECT_SOURCE_DIR}/cmake/board_requirements.cmake
    COMMENT "Writing the board bundle's README with what C812A needs of the board")
  add_custom_target(c812a_readme ALL DEPENDS ${C812_PAGES}/README)
  install(FILES ${C812_PAGES}/README DESTINATION . COMPONENT board)
endif()
