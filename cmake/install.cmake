# Install rules. The host build installs c812ctl with its manual page, shell
# completion and documents (component tool); the cross build installs the
# board program with the shipped mode table, flat, as the board's working
# directory holds them (component board). cmake/packaging.cmake packs each.

# The documents go where Debian looks for the tool's package.
set(CMAKE_INSTALL_DOCDIR "share/doc/c812ctl" CACHE PATH "documentation of c812ctl")
include(GNUInstallDirs)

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
              -DOUT=${C812_PAGES}/${name} -P ${PROJECT_SOURCE_DIR}/cmake/generate_page.cmake
      DEPENDS c812ctl ${PROJECT_SOURCE_DIR}/cmake/generate_page.cmake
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
else()
  install(TARGETS C812A RUNTIME DESTINATION . COMPONENT board)
  install(FILES data/ORVANTA_SigModeTBL.csv ${C812_PAGES}/C812A.1 DESTINATION . COMPONENT board)
  install(FILES docs/board-bundle.md DESTINATION . RENAME README COMPONENT board)
endif()
