# Documentation is installed compressed, as Debian's policy asks.
find_program(GZIP_PROGRAM gzip REQUIRED)

# Makes FILE.gz beside FILE, a file of the build folder, with a target of its own.
# -n: no name or time inside, so that the same sources give the same bytes.
function(tabulose_compressed target file)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${file}
    DEPENDS ${file} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()
