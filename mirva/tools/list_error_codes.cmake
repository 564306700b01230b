# Writes the result and error codes of mirva.h as rows of a C++ table, so
# that the tool names every code the header defines and no list is kept
# twice by hand: { MV_E_BAD_HANDLE, "MV_E_BAD_HANDLE" },
#   cmake -DHEADER=mirva.h -DOUTPUT=error_names.inc -P list_error_codes.cmake
file(STRINGS ${HEADER} lines REGEX "^ *MV_(OK|E_[A-Z_]+|ERR_[A-Z_]+) = -?[0-9]+")
set(rows "// Made from mirva.h at build time by list_error_codes.cmake.\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "MV_(OK|E_[A-Z_]+|ERR_[A-Z_]+)" name "${line}")
  string(APPEND rows "{${name}, \"${name}\"},\n")
endforeach()
list(LENGTH lines count)
if(count LESS 50)
  message(FATAL_ERROR "${HEADER}: only ${count} result and error codes found")
endif()
# Written only when it changes, so that a rebuild of the header alone does
# not recompile what includes the table.
file(WRITE ${OUTPUT}.new "${rows}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
