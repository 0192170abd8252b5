# The core library's sources, shared by the main build and the fuzz build.
# LUMORA_ROOT must name the source tree's top folder. The host side of platform/
# is chosen here: the Windows services on Windows, Wine's rules everywhere else.
set(LUMORA_CORE_SOURCES
  ${LUMORA_ROOT}/platform/platform.h
  ${LUMORA_ROOT}/platform/common.cpp
  ${LUMORA_ROOT}/platform/flushing_threads.h
  ${LUMORA_ROOT}/platform/flushing_threads.cpp
  ${LUMORA_ROOT}/text/text.h
  ${LUMORA_ROOT}/text/text.cpp
  ${LUMORA_ROOT}/text/text_files.h
  ${LUMORA_ROOT}/text/text_files.cpp
  ${LUMORA_ROOT}/text/legacy_line_reader.cpp
  ${LUMORA_ROOT}/history/folder_scan.h
  ${LUMORA_ROOT}/history/folder_scan.cpp
  ${LUMORA_ROOT}/history/folder_settings.h
  ${LUMORA_ROOT}/history/folder_settings.cpp
  ${LUMORA_ROOT}/history/form_state.h
  ${LUMORA_ROOT}/history/history_grid.h
  ${LUMORA_ROOT}/history/history_grid.cpp
  ${LUMORA_ROOT}/history/history_loader.h
  ${LUMORA_ROOT}/history/history_loader.cpp
  ${LUMORA_ROOT}/history/work_log.h
  ${LUMORA_ROOT}/history/work_log.cpp
  ${LUMORA_ROOT}/convert/conversion_run.h
  ${LUMORA_ROOT}/convert/conversion_run.cpp
  ${LUMORA_ROOT}/convert/price_list.h
  ${LUMORA_ROOT}/convert/price_list.cpp
  ${LUMORA_ROOT}/convert/ver4_work_log.h
  ${LUMORA_ROOT}/convert/ver4_work_log.cpp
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

if(WIN32)
  list(APPEND LUMORA_CORE_SOURCES
    ${LUMORA_ROOT}/platform/windows_api.h
    ${LUMORA_ROOT}/platform/host_win.h
    ${LUMORA_ROOT}/platform/host_win.cpp
    ${LUMORA_ROOT}/platform/codepage_win.cpp
    ${LUMORA_ROOT}/platform/dirsearch_win.cpp
    ${LUMORA_ROOT}/platform/files_win.cpp
    ${LUMORA_ROOT}/platform/paths_win.cpp)
else()
  list(APPEND LUMORA_CORE_SOURCES
    ${LUMORA_ROOT}/platform/codepage_posix.cpp
    ${LUMORA_ROOT}/platform/dirsearch_posix.cpp
    ${LUMORA_ROOT}/platform/files_posix.cpp
    ${LUMORA_ROOT}/platform/host_posix.cpp
    ${LUMORA_ROOT}/platform/folder_cache_posix.h
    ${LUMORA_ROOT}/platform/folder_cache_posix.cpp
    ${LUMORA_ROOT}/platform/paths_posix.h
    ${LUMORA_ROOT}/platform/paths_posix.cpp)
endif()
