# Fails unless the library's exported symbols are exactly the interface:
# the defined dynamic symbols of a shared object, or the export table of a
# DLL (read with OBJDUMP).
set(expected errCode errText scAddChkSum scCancel scChkSum scDone scDrain scErrCode scErrText scInit
  scPortPath scPurge scRead scTimeOut scWrite)
set(found)
if(LIBRARY MATCHES "\\.dll$")
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIBRARY}")
  endif()
  # Brackets mean something in CMake lists: the table's "[ 3] name" rows
  # are read without them.
  string(REPLACE "[" "(" out "${out}")
  string(REPLACE "]" ")" out "${out}")
  string(REGEX MATCH "\\(Ordinal/Name Pointer\\) Table\n([^\n]+\n)*" table "${out}")
  string(REGEX MATCHALL "\\( *[0-9]+\\) [A-Za-z_][A-Za-z0-9_]*" entries "${table}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^.* " "" name "${entry}")
    list(APPEND found ${name})
  endforeach()
else()
  execute_process(COMMAND nm -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND found ${name})
  endforeach()
endif()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
