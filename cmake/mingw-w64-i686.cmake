# Cross build for 32-bit Windows (x86) with Debian's mingw-w64: the program users
# download, which runs on 32-bit and 64-bit Windows alike. Large-address-aware, so
# on 64-bit Windows it may use 4 GB of address space rather than 2 GB.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LUMORA_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--large-address-aware")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
