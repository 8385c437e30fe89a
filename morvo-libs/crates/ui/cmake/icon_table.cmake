# morvo_icon_table(TARGET t NAMES names.txt DIR icon-folder FUNCTION ns::name [OPTIONAL])
#
# Compiles the icons named in NAMES (one name a line; blank lines and lines starting with "#"
# are skipped) into target t: a generated source defines
#   std::span<const morvo_ui::icons::IconEntry> ns::name();
# with the bytes of DIR/<name>.svg, in the list's order. The files are read at build time from
# the folder scripts/setup installs; nothing is fetched. A missing file is an error; with
# OPTIONAL a missing folder gives an empty table instead (tests skip, and fail under CI).
set(MORVO_ICON_TABLE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gen_icon_table.cmake)

function(morvo_icon_table)
  cmake_parse_arguments(I "OPTIONAL" "TARGET;NAMES;DIR;FUNCTION" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${I_NAMES})
  file(STRINGS ${I_NAMES} lines)
  set(files)
  foreach(l IN LISTS lines)
    string(STRIP "${l}" l)
    if(l STREQUAL "" OR l MATCHES "^#")
      continue()
    endif()
    list(APPEND files ${I_DIR}/${l}.svg)
  endforeach()
  if(NOT IS_DIRECTORY ${I_DIR})
    if(NOT I_OPTIONAL)
      message(FATAL_ERROR "icon folder ${I_DIR} is missing: run scripts/setup")
    endif()
    set(files)
  endif()
  string(MAKE_C_IDENTIFIER "${I_FUNCTION}" stem)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/icons_${stem}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DNAMES=${I_NAMES} -DDIR=${I_DIR} -DFUNCTION=${I_FUNCTION}
            -DOUT=${out} -P ${MORVO_ICON_TABLE_SCRIPT}
    DEPENDS ${I_NAMES} ${files} ${MORVO_ICON_TABLE_SCRIPT}
    COMMENT "Compiling the icons of ${I_NAMES}"
    VERBATIM)
  target_sources(${I_TARGET} PRIVATE ${out})
endfunction()
