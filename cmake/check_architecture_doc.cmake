# Fails, naming each one, when a source folder is missing from docs/architecture.md, so that a
# new library or program cannot land without its paragraph there. Run as a script:
#   cmake -DSOURCE_DIR=<checkout> [-DDOC=<file>] -P check_architecture_doc.cmake
#
# The folders checked: every folder directly under crates/, morvo-libs/crates/, toolkit/, apps/,
# bench/ and testing/, and, at any depth below those, every folder that holds a CMakeLists.txt
# of its own (a library or program nested in another, such as crates/js/duktape). A library's
# own include/, src/, tests/ and fuzz/ are its conventional layout and are not checked one by
# one. Hidden folders are left out.
#
# A folder counts as named when its path from the checkout, e.g. `crates/annot` or
# `bench/micro`, appears in the page as a whole path: followed by nothing, a closing mark or a
# space, or by a slash that ends it ("crates/ui/" names crates/ui, "crates/ui/base" does not).
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "check_architecture_doc.cmake needs -DSOURCE_DIR=<checkout>")
endif()
if(NOT DEFINED DOC)
  set(DOC "${SOURCE_DIR}/docs/architecture.md")
endif()
if(NOT EXISTS "${DOC}")
  message(FATAL_ERROR "${DOC} is missing")
endif()
file(READ "${DOC}" doc_text)

set(roots crates morvo-libs/crates toolkit apps bench testing)
set(folders "")
foreach(root IN LISTS roots)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${root}")
    message(FATAL_ERROR "${SOURCE_DIR}/${root} is not a folder")
  endif()
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${root}/*")
  foreach(entry IN LISTS entries)
    get_filename_component(leaf "${entry}" NAME)
    if(IS_DIRECTORY "${SOURCE_DIR}/${entry}" AND NOT leaf MATCHES "^\\.")
      list(APPEND folders "${entry}")
    endif()
  endforeach()
  # Nested libraries and programs: a CMakeLists.txt deeper than the first level.
  file(GLOB_RECURSE lists RELATIVE "${SOURCE_DIR}/${root}" "${SOURCE_DIR}/${root}/*CMakeLists.txt")
  foreach(list_file IN LISTS lists)
    get_filename_component(name "${list_file}" NAME)
    get_filename_component(dir "${list_file}" DIRECTORY)
    if(name STREQUAL "CMakeLists.txt" AND dir MATCHES "/" AND NOT dir MATCHES "(^|/)\\.")
      list(APPEND folders "${root}/${dir}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders)

set(missing "")
foreach(folder IN LISTS folders)
  # The path as a whole: not inside a longer name on either side.
  string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" pattern "${folder}")
  if(NOT doc_text MATCHES "(^|[^A-Za-z0-9_./-])${pattern}/?([^A-Za-z0-9_./-]|\\.[^A-Za-z0-9_]|\\.$|$)")
    list(APPEND missing "${folder}")
  endif()
endforeach()

list(LENGTH folders checked)
if(missing)
  list(LENGTH missing count)
  string(REPLACE ";" "\n  " lines "${missing}")
  message(FATAL_ERROR
          "docs/architecture.md names ${count} of the ${checked} source folders nowhere; give each "
          "a paragraph (what it owns, what it must never include) or a place in one:\n  ${lines}")
endif()
message(STATUS "docs/architecture.md names all ${checked} source folders")
