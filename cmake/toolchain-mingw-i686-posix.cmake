# Cross build of the Windows tests for 32-bit Windows, the architecture of the
# product, with Debian's MinGW-w64 posix thread-model compilers: GoogleTest
# needs std::mutex, which the win32 thread model lacks. The end-to-end tests
# drive the product itself, built by the win32 thread-model compilers.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LINTRA_MINGW_TRIPLE i686-w64-mingw32)
set(LINTRA_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)

# Test programs run under 32-bit Wine, each in a throw-away prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh --arch=win32)
