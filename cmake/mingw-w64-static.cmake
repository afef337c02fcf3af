# Read after CMake's own Windows rules (see mingw-w64.cmake): only static archives are
# found, never a DLL's import library such as mingw-w64's libz.dll.a.
set(CMAKE_FIND_LIBRARY_SUFFIXES ".a")
