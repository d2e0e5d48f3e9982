# Runs the tramsel tool once and compares its standard output, byte for byte,
# and its exit status with what is expected. With status 2 a message on
# standard error is expected too.
#   -DTOOL=path -DARGS="arguments" -DEXPECTED=file -DSTATUS=n
# With -DOUTPUT=file the tool is to write there instead (its standard output
# stays empty); with -DCONTAINS=text its standard output need only hold the
# text.
separate_arguments(args UNIX_COMMAND "${ARGS}")
if(OUTPUT)
  file(REMOVE "${OUTPUT}")
endif()
execute_process(COMMAND "${TOOL}" ${args}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(READ "${EXPECTED}" expected)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(OUTPUT)
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "standard output not empty:\n${out}")
  endif()
  file(READ "${OUTPUT}" out)
endif()
if(CONTAINS)
  string(FIND "${out}" "${CONTAINS}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "standard output lacks '${CONTAINS}':\n${out}")
  endif()
elseif(NOT out STREQUAL expected)
  message(FATAL_ERROR "standard output differs from ${EXPECTED}:\n--- got\n${out}--- expected\n${expected}")
endif()
if(STATUS STREQUAL "2" AND err STREQUAL "")
  message(FATAL_ERROR "no message on standard error")
endif()
if(NOT STATUS STREQUAL "2" AND NOT err STREQUAL "")
  message(FATAL_ERROR "unexpected standard error:\n${err}")
endif()
