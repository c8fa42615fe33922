# Installation and packages. `cmake --install` puts the program, the man page, the HTML
# manual, the README, the licence and the bash completion in place (GNUInstallDirs); CPack
# builds a Debian package on Linux (`cpack -G DEB`, dependencies by dpkg-shlibdeps) and the
# zip of the Windows program (`cpack -G ZIP`: glim.exe, glim.chm, README.txt, LICENSE.txt
# and the licences of the libraries linked into the exe).

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME glim)
set(CPACK_PACKAGE_VENDOR "the glim developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line screenshot tool")
set(CPACK_PACKAGE_CONTACT "the glim developers <glim@users.noreply.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)

if(WIN32)
  # Windows: one folder of files, no installer. README and licence as text files with the
  # platform's line ends.
  set(GLIM_ZIP_DIR ${PROJECT_BINARY_DIR}/zip)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE)
  foreach(pair README.md:README.txt LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ ${PROJECT_SOURCE_DIR}/${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${GLIM_ZIP_DIR}/${to} "${text}")
  endforeach()

  # The libraries linked into glim.exe keep their licences beside it: libjpeg-turbo's from
  # its own installation (GLIM_WIN32_DEPS), libdeflate's and MinGW-w64's (runtime and
  # winpthreads) from the Debian packages whose sources and headers the build used.
  set(GLIM_ZIP_LICENCES
      ${GLIM_WIN32_DEPS}/share/doc/libjpeg-turbo/LICENSE.md:libjpeg-turbo-LICENSE.md
      ${GLIM_WIN32_DEPS}/share/doc/libjpeg-turbo/README.ijg:libjpeg-turbo-README.ijg
      /usr/share/doc/libdeflate0/copyright:libdeflate-copyright.txt
      /usr/share/doc/mingw-w64-common/copyright:mingw-w64-copyright.txt)
  foreach(pair IN LISTS GLIM_ZIP_LICENCES)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(NOT EXISTS ${from})
      message(FATAL_ERROR "${from} is missing: the zip of glim.exe needs it as ${to}")
    endif()
    configure_file(${from} ${GLIM_ZIP_DIR}/licences/${to} COPYONLY)
  endforeach()

  install(TARGETS glim RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/glim.chm ${GLIM_ZIP_DIR}/README.txt
                ${GLIM_ZIP_DIR}/LICENSE.txt DESTINATION .)
  install(DIRECTORY ${GLIM_ZIP_DIR}/licences DESTINATION .)

  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME glim-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
  return()
endif()

# --- Linux: cmake --install, and the Debian package.
set(GLIM_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/glim)
install(TARGETS glim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${GLIM_DOC_DIR}/glim.html ${GLIM_DOC_DIR}/glim.css ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${GLIM_DOC_INSTALL_DIR} COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/completion/glim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT program)
# What a Debian package holds in other forms (below) is installed by `cmake --install` only.
install(FILES ${GLIM_DOC_DIR}/glim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT plain)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${GLIM_DOC_INSTALL_DIR} COMPONENT plain)

# The Debian package's own forms: the man page and the change log compressed (gzip -n: no
# time stamp, so the same sources give the same package), the licence as the copyright
# file. They are installed only when asked for by component, as CPack does.
set(GLIM_DEB_DIR ${PROJECT_BINARY_DIR}/deb)
file(MAKE_DIRECTORY ${GLIM_DEB_DIR})
add_custom_command(
  OUTPUT ${GLIM_DEB_DIR}/glim.1.gz ${GLIM_DEB_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${GLIM_DOC_DIR}/glim.1 > ${GLIM_DEB_DIR}/glim.1.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/manual/changelog > ${GLIM_DEB_DIR}/changelog.gz
  DEPENDS ${GLIM_DOC_DIR}/glim.1 ${PROJECT_SOURCE_DIR}/docs/manual/changelog
  COMMENT "Compressing the man page and the change log for the Debian package")
add_custom_target(glim_deb_files ALL DEPENDS ${GLIM_DEB_DIR}/glim.1.gz ${GLIM_DEB_DIR}/changelog.gz)
install(FILES ${GLIM_DEB_DIR}/glim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${GLIM_DEB_DIR}/changelog.gz DESTINATION ${GLIM_DOC_INSTALL_DIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${GLIM_DOC_INSTALL_DIR}
        RENAME copyright COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL program debian)
# The components above, in one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# /help opens the manual with xdg-open; the program runs without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xdg-utils)
# The desktop portal's screenshot goes over sd-bus and comes as a PNG file:
# both libraries are loaded only when a desktop needs the portal (GNOME,
# KDE), so dpkg-shlibdeps does not see them; every other desktop runs
# without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsystemd0, libpng16-16")
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "glim captures the whole screen, the work area, a monitor, the active window,
a window found by its title or a rectangle, and saves it as BMP, JPEG, GIF,
PNG or TIFF, once or as a timed series, or copies it to the clipboard. A
script file runs many captures in one go, and a log tells what was done.")
include(CPack)

if(GLIM_TESTS)
  # The completion offers the option names and the values glim takes.
  add_test(NAME completion
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/docs/completion_test.sh
                   ${PROJECT_SOURCE_DIR}/scripts/completion/glim)
endif()
