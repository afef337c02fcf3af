# Cross-build for 64-bit Windows with mingw-w64 (POSIX-threads variant: the win32-threads
# compiler has no std::mutex/std::thread). The libraries come from the sysroot that
# scripts/build-deps-windows makes; it tells us where through build/windows-sysroot.cmake,
# or QA_WINDOWS_SYSROOT is given on the command line or in the environment.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QA_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER ${QA_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${QA_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${QA_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR ${QA_MINGW_TRIPLE}-gcc-ar-posix)
find_program(CMAKE_RANLIB ${QA_MINGW_TRIPLE}-gcc-ranlib-posix)

# The environment first, then -DQA_WINDOWS_SYSROOT, then the script's note, read afresh
# at each configure so that a rebuilt sysroot (new key) is picked up.
if(DEFINED ENV{QA_WINDOWS_SYSROOT})
  set(QA_WINDOWS_SYSROOT "$ENV{QA_WINDOWS_SYSROOT}")
elseif(NOT QA_WINDOWS_SYSROOT)
  include("${CMAKE_CURRENT_LIST_DIR}/../build/windows-sysroot.cmake" OPTIONAL)
endif()
if(NOT QA_WINDOWS_SYSROOT OR NOT IS_DIRECTORY "${QA_WINDOWS_SYSROOT}")
  message(FATAL_ERROR "No Windows sysroot (${QA_WINDOWS_SYSROOT}): run scripts/build-deps-windows first")
endif()
# try_compile projects read this file again and need the same answer.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QA_WINDOWS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH "${QA_WINDOWS_SYSROOT}" /usr/${QA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
    "${QA_WINDOWS_SYSROOT}/lib/pkgconfig:${QA_WINDOWS_SYSROOT}/share/pkgconfig:/usr/${QA_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained .exe: no libstdc++/libgcc/winpthread DLLs next to it.
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static.cmake")
set(OPENSSL_USE_STATIC_LIBS ON)
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# After every library on the link line, so that static OpenSSL, zlib and libcurl find
# their Windows imports; the first part is CMake's own default list.
set(CMAKE_C_STANDARD_LIBRARIES
    "-lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32 -lws2_32 -lcrypt32 -lbcrypt"
    CACHE STRING "Libraries linked into every C program")
set(CMAKE_CXX_STANDARD_LIBRARIES "${CMAKE_C_STANDARD_LIBRARIES}" CACHE STRING "Libraries linked into every C++ program")

find_program(QA_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(QA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QA_WINE}")
endif()
