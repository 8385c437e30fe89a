# The portable archive of a release: quorvant-{VERSION}-linux-{ARCH}.tar.gz in OUT_DIR, holding
# one folder of that name with the program, the marker that keeps its settings beside it
# (portable.txt) and the licence, and, when MODULE names it, the text recognizer's network runner
# (quorvant_ocr_onnx.so), which the program looks for beside itself. The self-update of a
# portable copy installs the program from this archive. Run as a script:
#   cmake -DEXE=… [-DMODULE=…] -DVERSION=… -DARCH=x86_64 -DLICENSE=… -DOUT_DIR=… -P portable_archive.cmake
foreach(var EXE VERSION LICENSE OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "portable_archive.cmake needs -D${var}=…")
  endif()
endforeach()
if(NOT DEFINED ARCH)
  set(ARCH x86_64)
endif()
set(stem quorvant-${VERSION}-linux-${ARCH})
set(stage ${OUT_DIR}/${stem}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${stem})
file(COPY_FILE ${EXE} ${stage}/${stem}/quorvant)
file(CHMOD ${stage}/${stem}/quorvant PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(DEFINED MODULE)
  get_filename_component(module_name ${MODULE} NAME)
  file(COPY_FILE ${MODULE} ${stage}/${stem}/${module_name})
  file(CHMOD ${stage}/${stem}/${module_name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
file(WRITE ${stage}/${stem}/portable.txt
     "This file keeps Quorvant portable: its settings, data and cache live in the folder\n"
     "QuorvantData beside the program. Delete this file to use the per-user folders instead.\n")
file(COPY_FILE ${LICENSE} ${stage}/${stem}/LICENSE)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT_DIR}/${stem}.tar.gz ${stem}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE status)
file(REMOVE_RECURSE ${stage})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not write ${OUT_DIR}/${stem}.tar.gz")
endif()
message(STATUS "${OUT_DIR}/${stem}.tar.gz")
