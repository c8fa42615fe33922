# The manual: one source, docs/manual/glim.md, rendered at build time by lowdown into
# <build>/doc/glim.1 (man page) and <build>/doc/glim.html (with glim.css beside it); the
# Windows build also compiles <build>/glim.chm with chmcmd, beside glim.exe, where /help
# looks for it.
#
# Included from the top-level CMakeLists.txt it adds the rules; run as a script
# (cmake -DGLIM_MANUAL_STEP=... -P cmake/manual.cmake) it does one rendering step.

if(CMAKE_SCRIPT_MODE_FILE)
  if(GLIM_MANUAL_STEP STREQUAL "render")
    # Inputs: LOWDOWN, SOURCE, OUT_DIR.
    execute_process(COMMAND ${LOWDOWN} -s -Tman --out-no-smarty ${SOURCE}
                    OUTPUT_VARIABLE man RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "lowdown -Tman failed on ${SOURCE}")
    endif()
    # lowdown sets a definition's term apart with a negative vertical space, which nroff
    # turns into a stray blank line where the term meets a page boundary; a tagged
    # paragraph (.TP) is the man macros' own form of a term and its definition.
    string(REGEX REPLACE
           "\\.LP\n([^.\n][^\n]*)\n\\.if n \\\\\n\\.sp -1v\n\\.if t \\\\\n\\.sp -0\\.25v\n\\.IP \"\" 5n\n"
           ".TP\n\\1\n" man "${man}")
    file(WRITE ${OUT_DIR}/glim.1 "${man}")

    execute_process(COMMAND ${LOWDOWN} -s -Thtml --out-no-smarty --html-no-owasp
                            -M "title=glim manual"
                            -M css=glim.css ${SOURCE}
                    OUTPUT_VARIABLE html RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "lowdown -Thtml failed on ${SOURCE}")
    endif()
    file(WRITE ${OUT_DIR}/glim.html "${html}")
  elseif(GLIM_MANUAL_STEP STREQUAL "chm-project")
    # Inputs: HTML (the rendered manual), OUT_DIR. Writes the chmcmd project glim.hhp and
    # its table of contents glim.hhc, whose entries are the manual's headings.
    file(READ ${HTML} html)
    string(REGEX MATCHALL "<h[12] id=\"[^\"]*\">[^<]*</h[12]>" headings "${html}")
    set(toc "")
    set(level 1)
    foreach(heading IN LISTS headings)
      string(REGEX REPLACE "^<h([12]) id=\"([^\"]*)\">([^<]*)</h[12]>$" "\\1;\\2;\\3" parts
             "${heading}")
      list(GET parts 0 heading_level)
      list(GET parts 1 id)
      list(GET parts 2 name)
      if(heading_level GREATER level)
        string(APPEND toc "<UL>\n")
      elseif(heading_level LESS level)
        string(APPEND toc "</UL>\n")
      endif()
      set(level ${heading_level})
      string(APPEND toc "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"${name}\">"
             "<param name=\"Local\" value=\"glim.html#${id}\"></OBJECT>\n")
    endforeach()
    if(level GREATER 1)
      string(APPEND toc "</UL>\n")
    endif()
    file(WRITE ${OUT_DIR}/glim.hhc
         "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML><HEAD></HEAD><BODY>\n"
         "<OBJECT type=\"text/site properties\"></OBJECT>\n<UL>\n${toc}</UL>\n</BODY></HTML>\n")
    file(WRITE ${OUT_DIR}/glim.hhp
         "[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=glim.chm\n"
         "Contents file=glim.hhc\nDefault topic=glim.html\nDisplay compile progress=No\n"
         "Language=0x409 English (United States)\nTitle=glim manual\n\n"
         "[FILES]\nglim.html\nglim.css\n")
  else()
    message(FATAL_ERROR "unknown GLIM_MANUAL_STEP '${GLIM_MANUAL_STEP}'")
  endif()
  return()
endif()

find_program(GLIM_LOWDOWN lowdown REQUIRED DOC "lowdown, the manual's renderer (Debian: lowdown)")

set(GLIM_MANUAL_SOURCE ${PROJECT_SOURCE_DIR}/docs/manual/glim.md)
set(GLIM_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${GLIM_DOC_DIR})
add_custom_command(
  OUTPUT ${GLIM_DOC_DIR}/glim.1 ${GLIM_DOC_DIR}/glim.html ${GLIM_DOC_DIR}/glim.css
  COMMAND ${CMAKE_COMMAND} -DGLIM_MANUAL_STEP=render -DLOWDOWN=${GLIM_LOWDOWN}
          -DSOURCE=${GLIM_MANUAL_SOURCE} -DOUT_DIR=${GLIM_DOC_DIR}
          -P ${CMAKE_CURRENT_LIST_FILE}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/manual/glim.css ${GLIM_DOC_DIR}
  DEPENDS ${GLIM_MANUAL_SOURCE} ${PROJECT_SOURCE_DIR}/docs/manual/glim.css
          ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Rendering the manual (man page and HTML)"
  VERBATIM)
set(GLIM_MANUAL_OUTPUTS ${GLIM_DOC_DIR}/glim.1 ${GLIM_DOC_DIR}/glim.html ${GLIM_DOC_DIR}/glim.css)

if(WIN32)
  find_program(GLIM_CHMCMD chmcmd REQUIRED DOC "chmcmd, the CHM compiler (Debian: fp-utils)")
  set(GLIM_CHM_DIR ${PROJECT_BINARY_DIR}/doc/chm)
  file(MAKE_DIRECTORY ${GLIM_CHM_DIR})
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/glim.chm
    COMMAND ${CMAKE_COMMAND} -E copy ${GLIM_DOC_DIR}/glim.html ${GLIM_DOC_DIR}/glim.css
            ${GLIM_CHM_DIR}
    COMMAND ${CMAKE_COMMAND} -DGLIM_MANUAL_STEP=chm-project -DHTML=${GLIM_DOC_DIR}/glim.html
            -DOUT_DIR=${GLIM_CHM_DIR} -P ${CMAKE_CURRENT_LIST_FILE}
    # Verbosity 0: chmcmd names only the file it writes, not every step.
    COMMAND ${GLIM_CHMCMD} --verbosity 0 glim.hhp
    COMMAND ${CMAKE_COMMAND} -E copy ${GLIM_CHM_DIR}/glim.chm ${PROJECT_BINARY_DIR}/glim.chm
    WORKING_DIRECTORY ${GLIM_CHM_DIR}
    DEPENDS ${GLIM_MANUAL_OUTPUTS} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Compiling the manual into glim.chm"
    VERBATIM)
  list(APPEND GLIM_MANUAL_OUTPUTS ${PROJECT_BINARY_DIR}/glim.chm)
endif()

add_custom_target(glim_manual ALL DEPENDS ${GLIM_MANUAL_OUTPUTS})

if(GLIM_TESTS)
  if(WIN32)
    # glim.chm holds the manual as rendered, with its table of contents (libchm-bin's
    # extract_chmLib reads it back).
    add_test(NAME manual_chm
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/docs/chm_test.sh
                     ${PROJECT_BINARY_DIR}/glim.chm ${GLIM_DOC_DIR}/glim.html)
  else()
    # The man page renders without a warning of man, groff or tbl at 80 columns.
    add_test(NAME manual_man_page
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/docs/man_page_test.sh ${GLIM_DOC_DIR}/glim.1)
    # The manual, the README, the usage and the completion name the same options.
    add_test(NAME option_docs
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/docs/option_docs_test.sh
                     ${PROJECT_SOURCE_DIR} $<TARGET_FILE:glim>)
  endif()
endif()
