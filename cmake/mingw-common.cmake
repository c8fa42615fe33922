# Shared part of the MinGW-w64 toolchain files (mingw-i686.cmake, mingw-x86_64.cmake), which set
# GLIM_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first. Debian's -posix compilers are used: their
# thread model has std::mutex and std::thread. GLIM_WIN32_DEPS is the prefix of the libraries
# cross-built from Debian's sources (scripts/build-windows fills and passes it).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${GLIM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLIM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GLIM_MINGW_TRIPLE}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# Try-compiles see the same prefix as the project.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLIM_WIN32_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${GLIM_MINGW_TRIPLE})
if(GLIM_WIN32_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${GLIM_WIN32_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only (libz.a, not the import library libz.dll.a): the program then needs
# no DLL of its own beside it.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)

# The C and C++ runtimes and winpthread are linked in: the exe imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# objdump of the same binutils, for the check of the imported DLLs.
set(GLIM_MINGW_OBJDUMP ${GLIM_MINGW_TRIPLE}-objdump)
