# make package: a Debian package of the three programs, their man pages and bash
# completion, the README with the documents it links and the licence, installed below
# /usr. The binaries are stripped, and the package depends on what dpkg-shlibdeps
# finds they link (the C and C++ runtime only: libc6, libstdc++6 and the libgcc-s1
# that libstdc++6 itself needs).
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/vexref)
# The README links these as docs/..., so they keep that folder beside it.
install(FILES ${CMAKE_SOURCE_DIR}/docs/json-format.md ${CMAKE_SOURCE_DIR}/docs/vexreport-json.schema.json
  ${CMAKE_SOURCE_DIR}/docs/html-wrestler.png DESTINATION share/doc/vexref/docs)
# One script completes all three programs; bash-completion loads a command's file by
# the command's name, so it goes in under each.
foreach(program vexref vexreport vexsample)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/vex.bash
    DESTINATION share/bash-completion/completions RENAME ${program})
endforeach()
# Debian looks for the licence of a package in its doc folder's copyright file, in
# the machine-readable form: the MIT text of LICENSE, each line indented, blank
# lines as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence_text)
string(REGEX REPLACE "\n+$" "" licence_text "${licence_text}")
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: vexref\n\n"
  "Files: *\n"
  "Copyright: 2026 the vexref developers\n"
  "License: MIT\n ${licence_text}\n")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION share/doc/vexref)

# The maintainer the package names, as Debian wants it: a name and an address.
set(VEX_PACKAGE_MAINTAINER "vexref developers <vexref-developers@example.org>" CACHE STRING
  "The Maintainer field of the Debian package")
# A native package keeps its history in changelog.gz, in Debian's changelog format;
# compressed without a time stamp, like the man pages.
set(VEX_RELEASE_DATE "Fri, 01 Jan 2027 00:00:00 +0000")
file(WRITE ${CMAKE_BINARY_DIR}/changelog
  "vexref (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * First release: vexref, vexreport and vexsample.\n\n"
  " -- ${VEX_PACKAGE_MAINTAINER}  ${VEX_RELEASE_DATE}\n")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION share/doc/vexref)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexref)
set(CPACK_PACKAGE_VENDOR "the vexref developers")
set(CPACK_PACKAGE_CONTACT "${VEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cross-reference reports of the VEX 7 wrestling game database")
# Debian shows the lines of the long description as they stand: at most 79 columns.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Reads the database of the VEX 7 professional-wrestling game and writes\n"
  "cross-reference reports of its wrestlers, moves, managers, dives, tag teams\n"
  "and stables: vexref, an interactive program for terminals; vexreport, the\n"
  "same reports for scripts, a database check and JSON and HTML exports; and\n"
  "vexsample, which writes an invented database to try them on.")
# A tool beside a game, not a game: Debian's games section is for the games.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
