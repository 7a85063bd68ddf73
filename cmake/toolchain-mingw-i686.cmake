# Cross build of the product, 32-bit Windows, with Debian's MinGW-w64 win32
# thread-model compilers. The product uses no threads; the posix thread-model
# compilers would link the static winpthread library, which imports
# GetTickCount64, so the program would not start on Windows XP.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LINTRA_MINGW_TRIPLE i686-w64-mingw32)
set(LINTRA_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
