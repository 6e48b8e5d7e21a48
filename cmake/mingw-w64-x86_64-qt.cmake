# The toolchain Qt for Windows is cross-built with (scripts/qt-mingw.sh): the
# project's own, and Qt's DLLs link the MinGW runtime statically as the
# project's executables do, so that no runtime DLL has to travel with them.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
