# The interface's floors, checked from their sources: no file of a floor includes a header of a
# floor above it, reaches a folder outside its own by a relative path, or names the application
# object. The compiler already refuses an include folder a library doesn't see; this check also
# catches what it can't: a quoted relative path ("../app/texts.hpp") and the application's name
# in a forward declaration. Every failure is listed with its file and line. Inside the top floor,
# the folders and files already handed their services (services/, and the screens converted to
# it) must not name the application object or include its header either.
#
#   cmake -DUI=<crates/ui> -P check_layers.cmake

cmake_minimum_required(VERSION 3.20)

if(NOT UI OR NOT IS_DIRECTORY "${UI}")
  message(FATAL_ERROR "UI must name the crates/ui folder")
endif()

# The floors, lowest first: each one's folder, and the header folders (and top-level headers)
# under its include/quorvant_ui/ that it owns.
set(floors base canvas ui)
set(base_root "${UI}/base")
set(base_owns theme state i18n bidi widgets platform persist commands.hpp menu_builders.hpp)
set(canvas_root "${UI}/canvas")
set(canvas_owns canvas)
# The floor above every other, until it is cut further: it may include everything below.
set(ui_root "${UI}")
set(ui_owns app chrome control dialogs editing home menus panels tools workflows)
set(ui_top TRUE)
# The top floor's folders that reach the application only through the services they are handed.
# An entry is a folder under src/ and include/quorvant_ui/, or one header there.
set(ui_served services home)
# Single files served ahead of their folder (path under src/ or include/quorvant_ui/): the dialog
# bodies handed what they show and the services they use.
list(APPEND ui_served
     dialogs/body_states.hpp
     dialogs/comment_props_body.cpp
     dialogs/field_dialogs.cpp dialogs/field_dialogs.hpp
     dialogs/link_props.cpp
     dialogs/loss_guards.cpp dialogs/loss_guards.hpp
     dialogs/palette.hpp dialogs/palette
     dialogs/protect.cpp dialogs/protect.hpp
     dialogs/signature_body.cpp dialogs/signature_body.hpp
     dialogs/summarize.cpp dialogs/summarize.hpp
     dialogs/updates.cpp dialogs/updates.hpp
     dialogs/word_count_ui.cpp dialogs/word_count_ui.hpp)
# Document Properties, Print, Set Page Boxes, the page marks, the Appearance section, the page
# dialogs and PDF/A: handed the frame's values, their drafts and the steps the application takes
# for them.
list(APPEND ui_served
     dialogs/properties.cpp dialogs/properties_body.cpp dialogs/properties.hpp
     dialogs/print.cpp dialogs/print.hpp
     dialogs/pageboxes.cpp dialogs/pageboxes.hpp
     dialogs/marks_ui.cpp dialogs/marks_ui.hpp dialogs/marks_preview.cpp dialogs/marks_parts.hpp
     dialogs/appearance.cpp dialogs/appearance.hpp
     dialogs/page_dialogs.cpp dialogs/page_dialogs.hpp
     dialogs/page_drafts.cpp dialogs/page_drafts.hpp
     dialogs/standards_ui.cpp dialogs/standards_ui.hpp)
# The rest of dialogs/ that never reached the application: the About, Shortcuts and credits
# screens, the prompts, the page range and the shared parts, and the comment properties' draft.
list(APPEND ui_served
     dialogs/about.cpp dialogs/about.hpp dialogs/credits dialogs/credits.hpp
     dialogs/shortcuts.cpp dialogs/shortcuts.hpp dialogs/prompts.cpp dialogs/prompts.hpp
     dialogs/link_prompts.cpp dialogs/page_range.cpp dialogs/page_range.hpp
     dialogs/page_parts.hpp
     dialogs/comment_props.cpp dialogs/comment_props.hpp)
# The panels, whole: the side panels reach the application through the panels' host they are
# handed and the entries the application binds for their hub.
list(APPEND ui_served panels)
# The menus, the tab strip and the mode bar, and the export screen with its headers.
list(APPEND ui_served menus chrome workflows/export_ui workflows/export_ui.hpp
     workflows/export_screen.hpp workflows/export_progress.hpp)
# The workflow screens and the tools served one sub-folder at a time.
list(APPEND ui_served workflows/combine_grid workflows/combine_ui
     workflows/compare_ui workflows/compare_ui.hpp
     workflows/a11y_ui workflows/a11y_ui.hpp workflows/a11y_panel.hpp
     workflows/ocr_ui workflows/ocr_ui.hpp
     workflows/actions_ui workflows/actions_ui.hpp workflows/action_wizard.hpp)
list(APPEND ui_served tools/fill_sign tools/link_ui tools/link_ui.hpp)
# The custom stamps: handed their state, the active tool, the open dialog and the services.
list(APPEND ui_served tools/stamps tools/stamps_ui.hpp tools/stamps_state.hpp)
# The comment tools with the quick bar (handed a QuickBarHost: the active tool, the mode, the
# comment preferences, the Fill & Sign text size and the services), and the redaction tool
# (handed its state, the tabs and the toasts; its jobs are in src/app/redact_run.cpp).
list(APPEND ui_served tools/comments tools/redact_ui)
# The digital signing screens: the sign dialog's pages are handed its SignSteps; the dialog's
# actions, the signing flow and the trust steps are the application's (src/app/sign_*.cpp).
list(APPEND ui_served tools/sign_ui)
# The print screen; the application's part of printing is in src/app/print_run.cpp.
list(APPEND ui_served workflows/print_ui)
# The optimizer and the space audit; the application's part is in src/app/optimize_steps.cpp
# and space_audit_steps.cpp.
list(APPEND ui_served workflows/optimize_ui workflows/optimize_ui.hpp workflows/optimize_run.hpp
     workflows/space_audit.hpp)
# The JavaScript Console and the Document JavaScripts dialog (what scripts print and ask for is
# carried out in src/app/script_output.cpp), and the Preferences page with its rows, handed
# services::Preferences and their own state.
list(APPEND ui_served workflows/js_ui workflows/js_dialogs.hpp workflows/js_state.hpp
     workflows/js_ui.hpp workflows/preference_rows.hpp workflows/preferences_state.hpp)
# The calculation order, the Tags pane, the measuring tools, the paragraph editor and the form
# preparation: handed the tabs, the Tools pane, the Inspector and the document jobs; what is
# the application's own is in src/app (calc_order_run.cpp, tags_host.cpp, measure_host.cpp,
# field_props.cpp).
list(APPEND ui_served tools/calc_order_ui tools/calc_order_ui.hpp tools/tags_ui tools/tags_ui.hpp
     tools/measure tools/edit_text_ui tools/prepare)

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
  set(root "${${floor}_root}")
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
    if(${floor}_top)
      # Nothing lies above it: its includes are counted, and a served folder's file is read for
      # the application's name and header.
      file(STRINGS "${f}" found REGEX "^[ \t]*#[ \t]*include")
      list(LENGTH found k)
      math(EXPR nincludes "${nincludes} + ${k}")
      file(RELATIVE_PATH shown "${UI}" "${f}")
      set(served FALSE)
      foreach(folder IN LISTS ${floor}_served)
        if(shown MATCHES "^(src|include/quorvant_ui)/${folder}(/|$)")
          set(served TRUE)
        endif()
      endforeach()
      if(NOT served)
        continue()
      endif()
      read_lines("${f}" lines)
      set(n 0)
      foreach(line IN LISTS lines)
        math(EXPR n "${n} + 1")
        if(line MATCHES "(^|[^A-Za-z0-9_])QuorvantApp([^A-Za-z0-9_]|$)")
          list(APPEND failures "${shown}:${n}: a served folder names the application object")
        endif()
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]quorvant_ui/app/quorvant_app\\.hpp[>\"]")
          list(APPEND failures "${shown}:${n}: a served folder includes the application's header")
        endif()
      endforeach()
      continue()
    endif()
    file(RELATIVE_PATH shown "${UI}" "${f}")
    get_filename_component(dir "${f}" DIRECTORY)
    read_lines("${f}" lines)
    set(n 0)
    foreach(line IN LISTS lines)
      math(EXPR n "${n} + 1")
      if(line MATCHES "(^|[^A-Za-z0-9_])QuorvantApp([^A-Za-z0-9_]|$)")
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
          # The floor above every other lives at the top of crates/ui, beside the lower floors.
          string(FIND "${beside}/" "${UI}/base/" in_base)
          if(NOT at EQUAL 0 OR (NOT floor STREQUAL "base" AND in_base EQUAL 0))
            list(APPEND failures "${shown}:${n}: ${floor} reaches ${target} outside its folder")
          endif()
        elseif(NOT EXISTS "${root}/src/${target}")
          # Found nowhere in the floor: a path into a folder of a floor above it, which the
          # floor only reached from its old place.
          string(REGEX REPLACE "^(\\.\\./)+" "" rest "${target}")
          if(EXISTS "${UI}/src/${rest}")
            list(APPEND failures "${shown}:${n}: ${floor} includes ${target} of a floor above it")
          endif()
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
