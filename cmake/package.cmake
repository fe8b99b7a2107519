# make package: a Debian package of the three programs, their man pages, the README
# and the licence, installed below /usr. The binaries are stripped, and the package
# depends on what dpkg-shlibdeps finds they link (the C and C++ runtime only:
# libc6, libstdc++6 and the libgcc-s1 that libstdc++6 itself needs).
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION share/doc/vexref)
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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexref)
set(CPACK_PACKAGE_VENDOR "the vexref developers")
set(CPACK_PACKAGE_CONTACT "the vexref developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cross-reference reports of the VEX 7 wrestling game database")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Reads the database of the VEX 7 professional-wrestling game and writes cross-reference\n"
  "reports of its wrestlers, moves, managers, dives, tag teams and stables: vexref, an\n"
  "interactive program for terminals; vexreport, the same reports for scripts; and\n"
  "vexsample, which writes an invented database to try them on.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
