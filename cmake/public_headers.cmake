# Each library sees only its own headers and those of the libraries it links. The
# repository root is never an include folder of the product: a library's folder is staged
# in the build tree as build/include/<library>/<folder> (a link to the source folder), and
# that staging folder is the library's PUBLIC include folder. An include of a folder the
# library does not link then fails to compile ("core/..." from gif/ works, "output/..." does
# not). scripts/check-layering checks the same rules on the sources, for the platforms not
# being built.
set(GLIM_STAGED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

# glim_public_headers(TARGET FOLDER): FOLDER (relative to the source root, e.g. "core" or
# "platform/x11") becomes visible as "FOLDER/..." to TARGET and whatever links it.
function(glim_public_headers target folder)
  set(stage ${GLIM_STAGED_INCLUDE_DIR}/${target})
  get_filename_component(parent ${stage}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${stage}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${stage})
endfunction()

# glim_public_header_files(TARGET FOLDER FILE...): only the named headers of FOLDER, for
# a folder whose subfolders belong to other libraries (platform/).
function(glim_public_header_files target folder)
  set(stage ${GLIM_STAGED_INCLUDE_DIR}/${target})
  file(MAKE_DIRECTORY ${stage}/${folder})
  foreach(name ${ARGN})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${name} ${stage}/${folder}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${stage})
  else()
    target_include_directories(${target} PUBLIC ${stage})
  endif()
endfunction()
