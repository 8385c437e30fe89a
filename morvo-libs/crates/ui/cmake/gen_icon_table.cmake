# Run by morvo_icon_table at build time: writes OUT from NAMES, DIR and FUNCTION.
file(STRINGS ${NAMES} lines)
string(REGEX MATCH "^(.*)::([^:]+)$" _ "${FUNCTION}")
set(ns ${CMAKE_MATCH_1})
set(fn ${CMAKE_MATCH_2})
set(arrays "")
set(rows "")
set(i 0)
if(IS_DIRECTORY ${DIR})
  foreach(l IN LISTS lines)
    string(STRIP "${l}" l)
    if(l STREQUAL "" OR l MATCHES "^#")
      continue()
    endif()
    if(NOT EXISTS ${DIR}/${l}.svg)
      message(FATAL_ERROR "icon \"${l}\" named in ${NAMES} is not in ${DIR}")
    endif()
    file(READ ${DIR}/${l}.svg hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND arrays "constexpr char k${i}[] = {${bytes}};\n")
    string(APPEND rows "        {\"${l}\", {k${i}, sizeof k${i}}},\n")
    math(EXPR i "${i} + 1")
  endforeach()
endif()
if(i EQUAL 0)
  set(body "    return {};\n")
else()
  set(body "    static const morvo_ui::icons::IconEntry table[] = {\n${rows}    };\n    return table;\n")
endif()
file(WRITE ${OUT}.tmp
"// Generated from ${NAMES} by gen_icon_table.cmake; do not edit.
#include <span>

#include \"morvo_ui/icons.hpp\"

namespace ${ns} {

std::span<const morvo_ui::icons::IconEntry> ${fn}();

namespace {
${arrays}}  // namespace

std::span<const morvo_ui::icons::IconEntry> ${fn}() {
${body}}

}  // namespace ${ns}
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
