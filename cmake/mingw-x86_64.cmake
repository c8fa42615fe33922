# Cross build of the same program for 64-bit Windows. It serves the tests under Wine on
# machines whose kernel runs no 32-bit programs (64-bit Wine then still runs this one).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(GLIM_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
