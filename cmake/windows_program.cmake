# Windows programs as users get programs: their properties (product, description,
# version, licence) and the long-path-aware manifest in their resources, and a release
# build without debug information. Included from the top, so that every folder's
# programs may take resources.
enable_language(RC)
set(tabulose_windows_resources ${CMAKE_CURRENT_LIST_DIR}/windows)

# TEXT as the inside of a resource script's string: a backslash escapes, a quote doubles.
function(tabulose_rc_string variable text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

#   tabulose_windows_program(TARGET PRODUCT name DESCRIPTION line)
# Gives the program TARGET its properties, PRODUCT and DESCRIPTION its own and the rest
# the project's, and the manifest.
function(tabulose_windows_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PRODUCT;DESCRIPTION" "")
  if(NOT arg_PRODUCT OR NOT arg_DESCRIPTION OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tabulose_windows_program(${target} PRODUCT name DESCRIPTION line)")
  endif()
  tabulose_rc_string(rc_product "${arg_PRODUCT}")
  tabulose_rc_string(rc_description "${arg_DESCRIPTION}")
  tabulose_rc_string(rc_company "${TABULOSE_AUTHOR_NAME}")
  tabulose_rc_string(rc_name "${target}")
  tabulose_rc_string(rc_file_name "${target}${CMAKE_EXECUTABLE_SUFFIX}")
  # The script names its manifest beside it, where the resource compiler looks.
  set(rc_manifest ${target}.manifest)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${rc_manifest})
  configure_file(${tabulose_windows_resources}/program.rc.in ${script} @ONLY)
  configure_file(${tabulose_windows_resources}/program.manifest ${manifest} COPYONLY)
  target_sources(${target} PRIVATE ${script})
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS ${manifest})
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-s>)
endfunction()
