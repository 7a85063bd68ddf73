# Cross build for 64-bit Windows with Debian's MinGW-w64 posix thread-model
# compilers. The Windows tests run in this build only where 32-bit Wine cannot
# run (it needs 32-bit Linux programs, which some machines cannot execute);
# 64-bit Wine runs everywhere. The sources are the same.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LINTRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(LINTRA_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)

# Test programs run under 64-bit Wine, each in a throw-away prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh --arch=win64)
