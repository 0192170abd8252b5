# Fails when PROGRAM imports a function that ALLOWED does not list, or is a 32-bit
# program that is not large-address-aware:
#   cmake -DOBJDUMP=... -DPROGRAM=...exe -DALLOWED=...txt [-DWRITE=ON] -P check_windows_program.cmake
# ALLOWED holds one "dll function" a line (the DLL's name in lower case; "#" starts a
# comment): the functions the program may import, each one found in Windows 7 SP1.
# On failure PROGRAM is removed, so the next build links and checks it again.
# With WRITE=ON the program's imports are printed in that form instead.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()

string(REPLACE "\n" ";" lines "${dump}")
set(imports "")
set(dll "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" dll)
    string(TOLOWER "${dll}" dll)
  elseif(dll AND line MATCHES "^\t[0-9a-fA-F]+\t +[0-9]+ +([A-Za-z_][A-Za-z0-9_@]*)$")
    list(APPEND imports "${dll} ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[A-Z]")
    set(dll "")
  endif()
endforeach()
list(REMOVE_DUPLICATES imports)
list(SORT imports)
if(NOT imports)
  message(FATAL_ERROR "No imports found in ${PROGRAM}: objdump's output changed?")
endif()

if(WRITE)
  string(REPLACE ";" "\n" text "${imports}")
  message("${text}")
  return()
endif()

file(STRINGS "${ALLOWED}" allowed REGEX "^[^#]")
set(unknown "")
foreach(import IN LISTS imports)
  if(NOT import IN_LIST allowed)
    list(APPEND unknown "${import}")
  endif()
endforeach()
if(dump MATCHES "file format pei-i386" AND NOT dump MATCHES "\n[ \t]*large address aware")
  file(REMOVE "${PROGRAM}")
  message(FATAL_ERROR "${PROGRAM} is a 32-bit program that is not large-address-aware "
    "(cmake/mingw-w64-i686.cmake links with -Wl,--large-address-aware)")
endif()
if(unknown)
  file(REMOVE "${PROGRAM}")
  string(REPLACE ";" "\n  " text "${unknown}")
  message(FATAL_ERROR "${PROGRAM} imports functions that ${ALLOWED} does not list:\n  ${text}\n"
    "Windows 7 SP1 is the oldest system the program runs on. A function that Windows 7 SP1 has "
    "(32- and 64-bit) may be added to the list; a newer one must be looked up at run time "
    "(GetProcAddress), as win32/Dpi.cpp looks up GetDpiForWindow.")
endif()
