# The interface's floors, checked from their sources: no file of a floor includes a header of a
# floor above it, reaches a folder outside its own by a relative path, or names the application
# object (the top floor, the composition, alone does). The compiler already refuses an include
# folder a library doesn't see; this check also catches what it can't: a quoted relative path
# ("../app/texts.hpp") and the application's name in a forward declaration. Every failure is
# listed with its file and line.
#
#   cmake -DUI=<crates/ui> -P check_layers.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT UI OR NOT IS_DIRECTORY "${UI}")
  message(FATAL_ERROR "UI must name the crates/ui folder")
endif()

# The floors, lowest first: each one's folder, and the header folders (and top-level headers)
# under its include/quorvant_ui/ that it owns.
set(floors base canvas features app)
set(base_owns theme state i18n bidi widgets platform persist commands.hpp menu_builders.hpp)
set(canvas_owns canvas)
# Every screen, and the narrow services through which a screen reaches the application.
set(features_owns chrome dialogs editing home menus panels services tools workflows)
# The composition: the application object, which implements the services, and the control
# channel's host. The one floor that names the application.
set(app_owns app control)
set(app_names_app TRUE)

# The lines of file F as a list in OUT, one element per line: the characters a CMake list gives
# a meaning are set aside.
function(read_lines f out)
  file(READ "${f}" text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE "\\" "<backslash>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

set(failures "")
set(allowed "")
foreach(floor IN LISTS floors)
  set(root "${UI}/${floor}")
  list(APPEND allowed ${${floor}_owns})
  file(GLOB_RECURSE files
       "${root}/src/*.cpp" "${root}/src/*.hpp" "${root}/src/*.inc" "${root}/include/*.hpp")
  list(LENGTH files nfiles)
  if(nfiles EQUAL 0)
    list(APPEND failures "${floor}: no source found under ${root}")
    continue()
  endif()
  set(nincludes 0)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH shown "${UI}" "${f}")
    get_filename_component(dir "${f}" DIRECTORY)
    read_lines("${f}" lines)
    set(n 0)
    foreach(line IN LISTS lines)
      math(EXPR n "${n} + 1")
      if(NOT ${floor}_names_app AND line MATCHES "(^|[^A-Za-z0-9_])QuorvantApp([^A-Za-z0-9_]|$)")
        list(APPEND failures "${shown}:${n}: ${floor} names the application object")
      endif()
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
        continue()
      endif()
      set(target "${CMAKE_MATCH_1}")
      math(EXPR nincludes "${nincludes} + 1")
      if(target MATCHES "^quorvant_ui/([^/]+)")
        set(part "${CMAKE_MATCH_1}")
        if(NOT part IN_LIST allowed)
          list(APPEND failures "${shown}:${n}: ${floor} includes ${target} of a floor above it")
        endif()
      elseif(line MATCHES "\"")
        # A quoted path found beside the file, or in the floor's own private folder, must stay
        # inside the floor; one found only in another floor's private folder runs out of it.
        get_filename_component(beside "${dir}/${target}" ABSOLUTE)
        if(EXISTS "${beside}")
          string(FIND "${beside}/" "${root}/" at)
          if(NOT at EQUAL 0)
            list(APPEND failures "${shown}:${n}: ${floor} reaches ${target} outside its folder")
          endif()
        elseif(NOT EXISTS "${root}/src/${target}")
          string(REGEX REPLACE "^(\\.\\./)+" "" rest "${target}")
          foreach(other IN LISTS floors)
            if(NOT other STREQUAL floor AND EXISTS "${UI}/${other}/src/${rest}")
              list(APPEND failures "${shown}:${n}: ${floor} includes ${target} of floor ${other}")
            endif()
          endforeach()
        endif()
      endif()
    endforeach()
  endforeach()
  message(STATUS "${floor}: ${nfiles} files, ${nincludes} includes read")
  if(nincludes EQUAL 0)
    list(APPEND failures "${floor}: no include was read")
  endif()
endforeach()

list(LENGTH failures nfail)
if(nfail GREATER 0)
  foreach(line IN LISTS failures)
    message("${line}")
  endforeach()
  message(FATAL_ERROR "${nfail} include(s) or names run back up")
endif()
