# Runs nc-dryrun on PROGRAM and compares what it prints with EXPECTED.
# cmake -DTOOL=<nc-dryrun> -DPROGRAM=<file.nc> -DEXPECTED=<file.expected> -P CompareDryRun.cmake
execute_process(COMMAND ${TOOL} ${PROGRAM} OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)
# 0: a clean run, 1: a run that ended with an error (its E line is part of the output).
if(NOT status EQUAL 0 AND NOT status EQUAL 1)
  message(FATAL_ERROR "nc-dryrun failed (${status}): ${errors}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "nc-dryrun ${PROGRAM}\n--- expected\n${expected}--- actual\n${actual}")
endif()
