# Installation and packages. `cmake --install` puts the program, the man page, the HTML
# manual, the README, the licence and the bash, zsh and fish completions in place
# (GNUInstallDirs); the Debian package is built from debian/ (scripts/build-deb). CPack
# builds the zip of the Windows program (`cpack -G ZIP`: glim.exe, glim.chm, README.txt,
# LICENSE.txt and the licences of the libraries linked into the exe).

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

# --- Linux: cmake --install, which debian/rules also calls for the Debian package.
set(GLIM_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/glim)
install(TARGETS glim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${GLIM_DOC_DIR}/glim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${GLIM_DOC_DIR}/glim.html ${GLIM_DOC_DIR}/glim.css ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${GLIM_DOC_INSTALL_DIR})
# The completions, where each shell looks for the ones of installed programs.
set(GLIM_COMPLETION_DIR ${PROJECT_SOURCE_DIR}/scripts/completion)
install(FILES ${GLIM_COMPLETION_DIR}/glim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${GLIM_COMPLETION_DIR}/_glim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${GLIM_COMPLETION_DIR}/glim.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

if(GLIM_TESTS)
  # The completions offer the option names and the values glim takes: bash's, and zsh's and
  # fish's loaded by the shells themselves.
  add_test(NAME completion
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/docs/completion_test.sh
                   ${GLIM_COMPLETION_DIR}/glim)
  add_test(NAME completion_zsh_fish
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/docs/shell_completion_test.sh
                   ${GLIM_COMPLETION_DIR})
  # debian/control builds with the build list of scripts/packages, at the project's version.
  add_test(NAME debian_package
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/docs/debian_package_test.sh
                   ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
endif()
