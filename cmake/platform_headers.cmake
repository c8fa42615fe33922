# Platform headers stay in their backend's folder: everything else builds for
# every platform. A file that breaks this stops the configure step.
file(GLOB_RECURSE GLIM_LAYERED_SOURCES RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/core/*.h ${PROJECT_SOURCE_DIR}/core/*.cpp
     ${PROJECT_SOURCE_DIR}/app/*.h ${PROJECT_SOURCE_DIR}/app/*.cpp
     ${PROJECT_SOURCE_DIR}/output/*.h ${PROJECT_SOURCE_DIR}/output/*.cpp
     ${PROJECT_SOURCE_DIR}/gif/*.h ${PROJECT_SOURCE_DIR}/gif/*.cpp
     ${PROJECT_SOURCE_DIR}/capture/*.h ${PROJECT_SOURCE_DIR}/capture/*.cpp)
set(GLIM_PLATFORM_HEADER_REGEX
    "^[ \t]*#[ \t]*include[ \t]*[<\"](windows\\.h|win[a-z0-9]*\\.h|shellapi\\.h|xcb/|X11/|wayland-|unistd\\.h|fcntl\\.h|sys/|pthread\\.h|dlfcn\\.h|poll\\.h|signal\\.h|spawn\\.h)")
foreach(source ${GLIM_LAYERED_SOURCES})
  file(STRINGS ${PROJECT_SOURCE_DIR}/${source} hits REGEX "${GLIM_PLATFORM_HEADER_REGEX}")
  if(hits)
    message(FATAL_ERROR "${source} includes a platform header (${hits}); only the backend "
                        "folders under platform/ may")
  endif()
endforeach()
# Each backend keeps to its own platform.
foreach(pair "x11;windows\\.h|win[a-z0-9]*\\.h|wayland-" "win32;xcb/|X11/|unistd\\.h|sys/|wayland-"
        "posix;windows\\.h|xcb/|wayland-" "wayland;windows\\.h|win[a-z0-9]*\\.h|xcb/|X11/"
        "portal;windows\\.h|win[a-z0-9]*\\.h|xcb/|X11/")
  list(GET pair 0 folder)
  list(GET pair 1 forbidden)
  file(GLOB backend_sources ${PROJECT_SOURCE_DIR}/platform/${folder}/*.h
       ${PROJECT_SOURCE_DIR}/platform/${folder}/*.cpp)
  foreach(source ${backend_sources})
    file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${forbidden})")
    if(hits)
      message(FATAL_ERROR "${source} includes another platform's header (${hits})")
    endif()
  endforeach()
endforeach()
