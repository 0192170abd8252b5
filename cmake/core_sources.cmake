# The core's layers, shared by the main build and the fuzz build. LUMORA_ROOT must
# name the source tree's top folder. Each layer is a static library that links only
# the layers below it:
#   platform <- text <- history <- convert <- form
# and an include that runs upward is refused by cmake/check_layer_includes.cmake
# (a test). lumora_core links all five: the windows, tools, tests and benchmarks
# link it. The host side of platform/ is chosen here: the Windows services on
# Windows, Wine's rules everywhere else.
set(LUMORA_LAYERS platform text history convert form)

set(LUMORA_PLATFORM_SOURCES
  ${LUMORA_ROOT}/platform/io_result.h
  ${LUMORA_ROOT}/platform/codepage.h
  ${LUMORA_ROOT}/platform/paths.h
  ${LUMORA_ROOT}/platform/path_pieces.h
  ${LUMORA_ROOT}/platform/path_pieces.cpp
  ${LUMORA_ROOT}/platform/path_limit.h
  ${LUMORA_ROOT}/platform/reason_language.h
  ${LUMORA_ROOT}/platform/folders.h
  ${LUMORA_ROOT}/platform/dir_search.h
  ${LUMORA_ROOT}/platform/files.h
  ${LUMORA_ROOT}/platform/held_files.h
  ${LUMORA_ROOT}/platform/held_files.cpp
  ${LUMORA_ROOT}/platform/clock.h
  ${LUMORA_ROOT}/platform/virtual_store.h
  ${LUMORA_ROOT}/platform/virtual_store.cpp
  ${LUMORA_ROOT}/platform/open_table.h
  ${LUMORA_ROOT}/platform/testing.h
  ${LUMORA_ROOT}/platform/internal.h
  ${LUMORA_ROOT}/platform/common.cpp
  ${LUMORA_ROOT}/platform/flushing_threads.h
  ${LUMORA_ROOT}/platform/flushing_threads.cpp
  ${LUMORA_ROOT}/platform/read_ahead.h
  ${LUMORA_ROOT}/platform/read_ahead.cpp
  ${LUMORA_ROOT}/platform/slim_lock.h
  ${LUMORA_ROOT}/platform/pending_file.h
  ${LUMORA_ROOT}/platform/atomic_file.cpp)
if(WIN32)
  list(APPEND LUMORA_PLATFORM_SOURCES
    ${LUMORA_ROOT}/platform/windows_api.h
    ${LUMORA_ROOT}/platform/win/host_win.h
    ${LUMORA_ROOT}/platform/win/host_win.cpp
    ${LUMORA_ROOT}/platform/win/codepage_win.cpp
    ${LUMORA_ROOT}/platform/win/dirsearch_win.cpp
    ${LUMORA_ROOT}/platform/win/read_ahead_win.cpp
    ${LUMORA_ROOT}/platform/win/files_win.cpp
    ${LUMORA_ROOT}/platform/win/held_files_win.cpp
    ${LUMORA_ROOT}/platform/win/slim_lock_win.cpp
    ${LUMORA_ROOT}/platform/win/paths_win.cpp
    ${LUMORA_ROOT}/platform/win/folders_win.cpp
    ${LUMORA_ROOT}/platform/win/clock_win.cpp
    ${LUMORA_ROOT}/platform/win/path_limit_win.cpp
    ${LUMORA_ROOT}/platform/win/reason_language_win.cpp
    ${LUMORA_ROOT}/platform/win/virtual_store_win.cpp)
else()
  list(APPEND LUMORA_PLATFORM_SOURCES
    ${LUMORA_ROOT}/platform/posix/host_posix.h
    ${LUMORA_ROOT}/platform/posix/host_posix.cpp
    ${LUMORA_ROOT}/platform/posix/codepage_posix.cpp
    ${LUMORA_ROOT}/platform/posix/dirsearch_posix.cpp
    ${LUMORA_ROOT}/platform/posix/read_ahead_posix.cpp
    ${LUMORA_ROOT}/platform/posix/files_posix.cpp
    ${LUMORA_ROOT}/platform/posix/held_files_posix.cpp
    ${LUMORA_ROOT}/platform/posix/slim_lock_posix.cpp
    ${LUMORA_ROOT}/platform/posix/folder_cache_posix.h
    ${LUMORA_ROOT}/platform/posix/folder_cache_posix.cpp
    ${LUMORA_ROOT}/platform/posix/paths_posix.h
    ${LUMORA_ROOT}/platform/posix/paths_posix.cpp
    ${LUMORA_ROOT}/platform/posix/wine_lookup_posix.h
    ${LUMORA_ROOT}/platform/posix/wine_lookup_posix.cpp
    ${LUMORA_ROOT}/platform/posix/folders_posix.cpp
    ${LUMORA_ROOT}/platform/posix/clock_posix.cpp
    ${LUMORA_ROOT}/platform/posix/path_limit_posix.cpp
    ${LUMORA_ROOT}/platform/posix/reason_language_posix.cpp
    ${LUMORA_ROOT}/platform/posix/virtual_store_posix.cpp)
endif()

set(LUMORA_TEXT_SOURCES
  ${LUMORA_ROOT}/text/text.h
  ${LUMORA_ROOT}/text/text.cpp
  ${LUMORA_ROOT}/text/text_files.h
  ${LUMORA_ROOT}/text/text_files.cpp
  ${LUMORA_ROOT}/text/legacy_line_reader.cpp)

set(LUMORA_HISTORY_SOURCES
  ${LUMORA_ROOT}/history/folder_scan.h
  ${LUMORA_ROOT}/history/folder_scan.cpp
  ${LUMORA_ROOT}/history/folder_settings.h
  ${LUMORA_ROOT}/history/folder_settings.cpp
  ${LUMORA_ROOT}/history/form_state.h
  ${LUMORA_ROOT}/history/history_grid.h
  ${LUMORA_ROOT}/history/history_grid.cpp
  ${LUMORA_ROOT}/history/text_arena.h
  ${LUMORA_ROOT}/history/text_arena.cpp
  ${LUMORA_ROOT}/history/history_loader.h
  ${LUMORA_ROOT}/history/history_loader.cpp
  ${LUMORA_ROOT}/history/records_ahead.h
  ${LUMORA_ROOT}/history/records_ahead.cpp
  ${LUMORA_ROOT}/history/outcome.h
  ${LUMORA_ROOT}/history/row_status.h
  ${LUMORA_ROOT}/history/row_status.cpp
  ${LUMORA_ROOT}/history/work_log.h
  ${LUMORA_ROOT}/history/work_log.cpp)

set(LUMORA_CONVERT_SOURCES
  ${LUMORA_ROOT}/convert/conversion_run.h
  ${LUMORA_ROOT}/convert/conversion_run.cpp
  ${LUMORA_ROOT}/convert/rows_ahead.h
  ${LUMORA_ROOT}/convert/rows_ahead.cpp
  ${LUMORA_ROOT}/convert/price_list.h
  ${LUMORA_ROOT}/convert/price_list.cpp
  ${LUMORA_ROOT}/convert/ver4_work_log.h
  ${LUMORA_ROOT}/convert/ver4_work_log.cpp)

set(LUMORA_FORM_SOURCES
  ${LUMORA_ROOT}/form/form_design.h
  ${LUMORA_ROOT}/form/form_design.cpp
  ${LUMORA_ROOT}/form/form_view.h
  ${LUMORA_ROOT}/form/input_rules.h
  ${LUMORA_ROOT}/form/input_rules.cpp
  ${LUMORA_ROOT}/form/busy_frame.h
  ${LUMORA_ROOT}/form/busy_frame.cpp
  ${LUMORA_ROOT}/form/pump_throttle.h
  ${LUMORA_ROOT}/form/pump_throttle.cpp
  ${LUMORA_ROOT}/form/form_controller.h
  ${LUMORA_ROOT}/form/form_controller.cpp)

# Makes lumora_platform ... lumora_form, each compiled with the given private
# options, and lumora_core over them.
function(lumora_add_core)
  set(below "")
  foreach(layer IN LISTS LUMORA_LAYERS)
    string(TOUPPER ${layer} upper)
    add_library(lumora_${layer} STATIC ${LUMORA_${upper}_SOURCES})
    target_include_directories(lumora_${layer} PUBLIC ${LUMORA_ROOT})
    target_compile_options(lumora_${layer} PRIVATE ${ARGN})
    target_link_libraries(lumora_${layer} PUBLIC ${below})
    set(below lumora_${layer})
  endforeach()
  target_compile_definitions(lumora_platform PUBLIC LUMORA_ANSI_CODE_PAGE=${LUMORA_ANSI_CODE_PAGE})
  if(WIN32)
    target_link_libraries(lumora_platform PUBLIC shell32 ole32)
  endif()
  add_library(lumora_core INTERFACE)
  target_link_libraries(lumora_core INTERFACE
    lumora_form lumora_convert lumora_history lumora_text lumora_platform)
endfunction()
