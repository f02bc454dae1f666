# Runs one conformance program through the built engine and compares what it
# prints with the expected output kept beside it.
#
#   cmake -DTARVO=<tarvo> -DDIR=<this folder> -DNAME=<program> [-DACTUAL_DIR=<dir>]
#         [-DEXT=<extension>] -P run_program.cmake
#
# With ACTUAL_DIR, a differing output is also written there as NAME.actual.
# With DEBUG_INPUT, the program runs under the console debugger (`-d`) with
# that file as its standard input, so its commands answer the breaks.
#
# The program runs as `tarvo -path DIR -s NAME.kx` (EXT names another kind of
# script file, such as a visual script's tres); script errors are reported
# on standard output, so standard output alone is compared, after the colour
# escapes are stripped. The line number of an error reported from the engine's
# own sources is not part of the language, so "At:" lines that do not name a
# project file lose their number.
foreach(var TARVO DIR NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_program.cmake needs -D${var}=...")
  endif()
endforeach()

if(NOT DEFINED EXT)
  set(EXT kx)
endif()
if(DEFINED DEBUG_INPUT)
  set(debug_args -d)
  set(input INPUT_FILE ${DEBUG_INPUT})
else()
  set(debug_args)
  set(input)
endif()
execute_process(
  COMMAND ${TARVO} ${debug_args} -path ${DIR} -s ${NAME}.${EXT}
  WORKING_DIRECTORY ${DIR}
  ${input}
  OUTPUT_VARIABLE actual
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 60)
if(result MATCHES "timeout")
  message(FATAL_ERROR "${NAME}: did not end within 60 s")
endif()

string(ASCII 27 esc)
string(REGEX REPLACE "${esc}\\[[0-9;]*m" "" actual "${actual}")
set(actual "\n${actual}")
string(REPLACE "\n   At: res://" "\n   At: <res>" actual "${actual}")
string(REGEX REPLACE "(\n   At: [^<\n][^\n]*):[0-9]+\\." "\\1:N." actual "${actual}")
string(REPLACE "\n   At: <res>" "\n   At: res://" actual "${actual}")
string(SUBSTRING "${actual}" 1 -1 actual)

file(READ ${DIR}/${NAME}.out expected)
if(NOT actual STREQUAL expected)
  if(DEFINED ACTUAL_DIR)
    file(WRITE ${ACTUAL_DIR}/${NAME}.actual "${actual}")
  endif()
  message("--- expected (${NAME}.out)\n${expected}--- printed (exit ${result})\n${actual}---")
  if(errors)
    message("--- standard error\n${errors}---")
  endif()
  message(FATAL_ERROR "${NAME}: the printed output differs from ${NAME}.out")
endif()
