# Start-up cost of the program on Linux. A bare capture of a 1920x1080 screen
# takes some 20 ms, and before its first request the dynamic loader maps,
# relocates and faults in every shared library (bench/startup.sh, bench/README.md):
#
# - The C++ runtime is linked in: libstdc++ alone brings some 1,700 symbol
#   relocations to every start; linked in, only what glim uses is there.
#   --as-needed then also drops libm, which nothing else refers to.
# - The program links the XCB libraries from their static archives when these
#   are installed (the -dev packages of scripts/packages/build.txt bring them): up to
#   eight shared libraries fewer to load (libxcb, xcb-shm, xcb-xfixes,
#   xcb-randr, Xau, Xdmcp, and Xdmcp's libbsd and libmd).
#
# Measured and left out, as they gained nothing measurable: static libjpeg and
# libdeflate, -Wl,-O1, -Wl,-z,now, -no-pie, packed relative relocations.
# (--hash-style=gnu is already the toolchain's default.)
#
# The sanitizer build keeps the usual shared runtime, and so does a distribution's package
# (GLIM_STATIC_STARTUP=OFF): there the libraries' own security updates must reach glim.
option(GLIM_STATIC_STARTUP "Link the C++ runtime and the XCB libraries into glim" ON)
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR GLIM_SANITIZE OR NOT GLIM_STATIC_STARTUP
   OR NOT TARGET glim)
  return()
endif()

target_link_options(glim PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)

# The XCB modules of platform/x11/CMakeLists.txt and what libxcb itself calls,
# each before the libraries it calls, as a static link needs. A module missing
# here is still linked, as a shared library.
set(GLIM_XCB_ARCHIVES "")
foreach(name xcb-shm xcb-xfixes xcb-randr xcb Xau Xdmcp)
  find_library(GLIM_STATIC_${name} NAMES lib${name}.a)
  if(NOT GLIM_STATIC_${name})
    message(STATUS "Startup: no lib${name}.a, the XCB libraries stay shared")
    return()
  endif()
  list(APPEND GLIM_XCB_ARCHIVES ${GLIM_STATIC_${name}})
endforeach()
# libXdmcp draws its random keys from arc4random_buf: the C library's own
# since glibc 2.36, libbsd's before.
include(CheckSymbolExists)
check_symbol_exists(arc4random_buf stdlib.h GLIM_HAVE_ARC4RANDOM_BUF)
if(NOT GLIM_HAVE_ARC4RANDOM_BUF)
  list(APPEND GLIM_XCB_ARCHIVES bsd)
endif()

# The backend names the XCB libraries through pkg-config's imported target. A
# target with GLIM_STATIC_XCB set (the program) gets the archives in front of
# it, after which --as-needed finds none of the shared libraries needed; the
# test programs, which also call XCB themselves, keep the shared libraries.
get_target_property(GLIM_X11_INTERFACE glim_x11 INTERFACE_LINK_LIBRARIES)
list(FIND GLIM_X11_INTERFACE PkgConfig::GLIM_XCB GLIM_XCB_AT)
if(GLIM_XCB_AT LESS 0)
  return()
endif()
set(GLIM_STATIC_XCB_IF "$<BOOL:$<TARGET_PROPERTY:GLIM_STATIC_XCB>>")
set(GLIM_XCB_ITEMS "")
foreach(archive ${GLIM_XCB_ARCHIVES})
  list(APPEND GLIM_XCB_ITEMS "$<${GLIM_STATIC_XCB_IF}:${archive}>")
endforeach()
list(INSERT GLIM_X11_INTERFACE ${GLIM_XCB_AT} ${GLIM_XCB_ITEMS})
set_property(TARGET glim_x11 PROPERTY INTERFACE_LINK_LIBRARIES ${GLIM_X11_INTERFACE})
set_property(TARGET glim PROPERTY GLIM_STATIC_XCB ON)
