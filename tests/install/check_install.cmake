# `cmake --install` of the build into a fresh prefix, as a Linux user installs the
# program: the program, its desktop entry and its icon stand where a desktop
# finds them, and the entry starts that program with that icon.
# Usage: cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder to make> -P check_install.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(failures "")
# file                                                   what it must be
set(expected
  "bin/lumora-converter|program"
  "share/applications/lumora-converter.desktop|desktop entry"
  "share/icons/hicolor/16x16/apps/lumora-converter.png|icon"
  "share/icons/hicolor/32x32/apps/lumora-converter.png|icon"
  "share/icons/hicolor/48x48/apps/lumora-converter.png|icon"
  "share/icons/hicolor/64x64/apps/lumora-converter.png|icon")
foreach(row IN LISTS expected)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 file)
  list(GET row 1 kind)
  set(path "${PREFIX}/${file}")
  if(NOT EXISTS "${path}")
    string(APPEND failures "missing: ${file}\n")
    continue()
  endif()
  if(kind STREQUAL "program")
    execute_process(COMMAND test -x "${path}" RESULT_VARIABLE executable)
    if(NOT executable EQUAL 0)
      string(APPEND failures "not executable: ${file}\n")
    endif()
  elseif(kind STREQUAL "icon")
    file(READ "${path}" signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
      string(APPEND failures "not a PNG picture: ${file}\n")
    endif()
  elseif(kind STREQUAL "desktop entry")
    file(STRINGS "${path}" lines ENCODING UTF-8)
    foreach(line "[Desktop Entry]" "Type=Application" "Name=LumoraⅢコンバーター" "Exec=lumora-converter"
                 "Icon=lumora-converter")
      if(NOT line IN_LIST lines)
        string(APPEND failures "${file} lacks the line ${line}\n")
      endif()
    endforeach()
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
