# Cross build of the 32-bit Windows program (glim.exe) with Debian's MinGW-w64:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
#         -DGLIM_WIN32_DEPS=build-win32-deps/i686
# scripts/build-windows does this, with the libraries it needs.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(GLIM_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
