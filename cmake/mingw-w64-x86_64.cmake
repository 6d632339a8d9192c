# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model, for std::thread). The libraries built for Windows lie in the
# prefixes named by VELT_WIN_PREFIXES (a CMake list, also read from the
# environment), searched instead of the build machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELT_WIN_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELT_WIN_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELT_WIN_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELT_WIN_TRIPLE}-windres)
if(NOT VELT_WIN_PREFIXES AND DEFINED ENV{VELT_WIN_PREFIXES})
  set(VELT_WIN_PREFIXES "$ENV{VELT_WIN_PREFIXES}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VELT_WIN_TRIPLE} ${VELT_WIN_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
