# The folders an install makes, listed deepest first in install_folders.txt beside
# CMake's install_manifest.txt of the files it puts down, so that an uninstall can
# remove them once empty and leaves every folder that was there before (a prefix's
# bin/ and share/man/ often are, made by the system).
#   tabulose_install_folders_before()   before the first install rule
#   tabulose_install_folders_after()    after the last

function(tabulose_install_folders_before)
  install(CODE [[
    # The prefix and the folders to three below it, where our files go, named as the
    # manifest names files: without DESTDIR.
    set(tabulose_root "${CMAKE_INSTALL_PREFIX}")
    set(tabulose_staged "$ENV{DESTDIR}${tabulose_root}")
    file(GLOB tabulose_found LIST_DIRECTORIES true "${tabulose_staged}" "${tabulose_staged}/*"
         "${tabulose_staged}/*/*" "${tabulose_staged}/*/*/*")
    string(LENGTH "$ENV{DESTDIR}" tabulose_staging)
    set(tabulose_folders_before "")
    foreach(tabulose_folder IN LISTS tabulose_found)
      string(SUBSTRING "${tabulose_folder}" ${tabulose_staging} -1 tabulose_folder)
      list(APPEND tabulose_folders_before "${tabulose_folder}")
    endforeach()
  ]])
endfunction()

function(tabulose_install_folders_after)
  install(CODE "set(tabulose_list \"${PROJECT_BINARY_DIR}/install_folders.txt\")")
  install(CODE [[
    # Install scripts run without the project's policies: list(FIND), not IN_LIST.
    set(tabulose_made "")
    foreach(tabulose_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      get_filename_component(tabulose_folder "${tabulose_file}" DIRECTORY)
      # Up to the prefix, until a folder that was there or is listed already; one
      # deeper than the folders looked at before is taken as there before.
      while(1)
        list(FIND tabulose_folders_before "${tabulose_folder}" tabulose_before)
        list(FIND tabulose_made "${tabulose_folder}" tabulose_listed)
        file(RELATIVE_PATH tabulose_below "${tabulose_root}" "${tabulose_folder}")
        string(REGEX MATCHALL "[^/]+" tabulose_steps "${tabulose_below}")
        list(LENGTH tabulose_steps tabulose_depth)
        if(tabulose_before GREATER -1 OR tabulose_listed GREATER -1 OR
           tabulose_below MATCHES "^\\.\\." OR tabulose_depth GREATER 3)
          break()
        endif()
        list(APPEND tabulose_made "${tabulose_folder}")
        if(tabulose_depth EQUAL 0)
          break()
        endif()
        get_filename_component(tabulose_folder "${tabulose_folder}" DIRECTORY)
      endwhile()
    endforeach()
    # A folder sorts after the folders it is in: reversed, each comes before them.
    list(SORT tabulose_made)
    list(REVERSE tabulose_made)
    list(JOIN tabulose_made "\n" tabulose_lines)
    file(WRITE "${tabulose_list}" "${tabulose_lines}")
  ]])
endfunction()
