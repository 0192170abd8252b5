# The layers' include rule (cmake/check_layer_includes.cmake) on a small tree,
# tests/data/layers, that keeps it in some includes and breaks it in every way it can.
# Usage: cmake -DLUMORA_ROOT=<source tree> -P tests/layers/check_layer_includes_test.cmake

# name | include reported
set(refused
  "a_folder_outside_the_core|platform/host.h includes \"app/window.h\": app/ is outside the core"
  "a_layer_above|text/words.cpp includes \"form/view.h\": form/ is above text/"
  "a_climbing_path|history/grid.h includes \"../convert/run.h\": a path that climbs out of its folder"
  "a_host_side_of_platform|text/words.cpp includes \"platform/posix/host_posix.h\": a host side of platform/"
  "an_own_header_of_platform|history/grid.h includes \"platform/testing.h\": platform/'s own header")
# name | include not reported
set(allowed
  "its_own_layer|\"text/words.h\""
  "a_layer_below|\"history/grid.h\""
  "the_same_folder_unprefixed|\"view_parts.h\""
  "a_system_header|<sys/stat.h>"
  "outside_the_core_is_not_checked|app/window.h includes"
  "a_service_header_of_platform|\"platform/host.h\""
  "platform_its_own_host_side|\"platform/win/host_win.h\"")

execute_process(
  COMMAND ${CMAKE_COMMAND} -DLUMORA_ROOT=${LUMORA_ROOT}/tests/data/layers
          -P ${LUMORA_ROOT}/cmake/check_layer_includes.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)

set(failures "")
if(result EQUAL 0)
  list(APPEND failures "the check passed a tree that breaks the rule")
endif()
foreach(row IN LISTS refused)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 line)
  string(FIND "${out}" "${line}\n" at)
  if(at EQUAL -1)
    list(APPEND failures "${name}: not reported")
  endif()
endforeach()
foreach(row IN LISTS allowed)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 include)
  string(FIND "${out}" "${include}" at)
  if(NOT at EQUAL -1)
    list(APPEND failures "${name}: reported")
  endif()
endforeach()

if(failures)
  string(JOIN "\n  " failures ${failures})
  message(FATAL_ERROR "the layers' include check:\n  ${failures}\noutput:\n${out}")
endif()
