# The include rule of the core's layers: a file of a layer includes headers of its
# own layer and of the layers below it only,
#   platform <- text <- history <- convert <- form,
# never of a layer above it, of a folder outside the core (app/, win32/, tests/, ...)
# or by a path that climbs out of its folder. Above platform/, a layer includes only
# its service headers: not its host sides (platform/posix/, platform/win/) nor its
# own headers (its internals and its test seams, which tests include). Prints every
# include that breaks the rule and fails if there is one.
# Usage: cmake -DLUMORA_ROOT=<source tree> -P cmake/check_layer_includes.cmake
if(NOT LUMORA_ROOT)
  message(FATAL_ERROR "usage: cmake -DLUMORA_ROOT=<source tree> -P check_layer_includes.cmake")
endif()
set(layers platform text history convert form)
# The headers of platform/ for platform/ itself (and tests) only.
set(platform_own internal.h testing.h pending_file.h flushing_threads.h slim_lock.h)

# Why `target` (an include's path) may not be included from `layer`; empty if it may.
function(upward_reason layer target out)
  set(reason "")
  string(REGEX MATCH "^[^/]+" top "${target}")
  if(target MATCHES "(^|/)\\.\\.(/|$)")
    set(reason "a path that climbs out of its folder")
  elseif(target MATCHES "/" AND IS_DIRECTORY "${LUMORA_ROOT}/${top}")
    list(FIND layers "${layer}" own_rank)
    list(FIND layers "${top}" target_rank)
    if(target_rank EQUAL -1)
      set(reason "${top}/ is outside the core")
    elseif(target_rank GREATER own_rank)
      set(reason "${top}/ is above ${layer}/")
    elseif(top STREQUAL "platform" AND NOT layer STREQUAL "platform")
      string(REGEX REPLACE "^platform/" "" inside "${target}")
      list(FIND platform_own "${inside}" own_at)
      if(inside MATCHES "^(posix|win)/")
        set(reason "a host side of platform/")
      elseif(NOT own_at EQUAL -1)
        set(reason "platform/'s own header")
      endif()
    endif()
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

set(broken 0)
set(checked 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE "${LUMORA_ROOT}"
    "${LUMORA_ROOT}/${layer}/*.h" "${LUMORA_ROOT}/${layer}/*.hpp" "${LUMORA_ROOT}/${layer}/*.cpp")
  list(SORT files)
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${LUMORA_ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "[\"<]([^\">]+)[\">]" _ "${line}")
      upward_reason(${layer} "${CMAKE_MATCH_1}" reason)
      if(reason)
        message("${file} includes \"${CMAKE_MATCH_1}\": ${reason}")
        math(EXPR broken "${broken} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken GREATER 0)
  message(FATAL_ERROR "${broken} include(s) break the layers' rule")
endif()
string(JOIN " <- " order ${layers})
message("${checked} files of ${order}: no include runs upward")
