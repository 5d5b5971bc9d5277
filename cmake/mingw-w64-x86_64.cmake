# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the windows preset).
#
# The posix-thread flavour of the compilers: its libstdc++ has std::thread, std::mutex and
# std::condition_variable (on winpthreads), which the layer's window thread uses; the win32
# flavour has none of them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
# The gcc- wrappers pass the LTO plugin; the plain tools of binutils would not.
set(CMAKE_AR ${MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "ranlib")

# Libraries and headers only from the target's root (and the build tree's own prefix, which
# cmake/windows.cmake adds); programs, such as pkg-config or python, from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Built programs run under Wine (try_run, tests that run a helper).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
