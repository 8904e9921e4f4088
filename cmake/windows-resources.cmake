# SPDX-License-Identifier: GPL-3.0-or-later

# wave_windows_resources(<target> <description>)
# Gives a Windows program its icon, its manifest and the version information
# its file properties show (packaging/windows/program.rc.in). Nothing
# elsewhere.
function(wave_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(icon ${PROJECT_BINARY_DIR}/generated/quillane.ico)
  if(NOT TARGET wave_windows_icon)
    find_package(Python3 REQUIRED QUIET COMPONENTS Interpreter)
    set(pictures)
    foreach(size IN ITEMS 16 24 32 48 64 128 256)
      list(APPEND pictures ${PROJECT_SOURCE_DIR}/packaging/icons/${size}.png)
    endforeach()
    add_custom_command(
      OUTPUT ${icon}
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/windows/make_icon.py ${icon} ${pictures}
      DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/make_icon.py ${pictures}
      COMMENT "The Windows icon from the PNG icons"
      VERBATIM)
    add_custom_target(wave_windows_icon DEPENDS ${icon})
  endif()
  set(wave_rc_icon ${icon})
  set(wave_rc_manifest ${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest)
  set(wave_rc_name ${target})
  set(wave_rc_description ${description})
  set(rc ${PROJECT_BINARY_DIR}/generated/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The texts are UTF-8; Windows keeps them as UTF-16.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${icon};${wave_rc_manifest}"
                                               COMPILE_OPTIONS --codepage=65001)
  add_dependencies(${target} wave_windows_icon)
endfunction()
