# Runs CHECK as one process and under MPIEXEC with two ranks; the outputs must
# be the same bytes. With FIT and WORK, CHECK fits that file into WORK/one and
# WORK/two, and the result folders must hold the same files too (the figures
# aside: the PNG writer stamps them).
set(ENV{OMPI_ALLOW_RUN_AS_ROOT} 1)
set(ENV{OMPI_ALLOW_RUN_AS_ROOT_CONFIRM} 1)
# Under the sanitizers: Open MPI has no frame pointers, so its leaks are found
# (and suppressed by library) only with the slow unwinder; PROJ's own
# new/free mismatch is not ours to report.
set(ENV{ASAN_OPTIONS} "fast_unwind_on_malloc=0:alloc_dealloc_mismatch=0")
set(args1 "")
set(args2 "")
if(FIT)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  set(args1 ${FIT} ${WORK}/one)
  set(args2 ${FIT} ${WORK}/two)
endif()
execute_process(COMMAND ${CHECK} ${args1} OUTPUT_VARIABLE one ERROR_VARIABLE ranks1 RESULT_VARIABLE status1)
execute_process(COMMAND ${MPIEXEC} -np 2 ${CHECK} ${args2}
                OUTPUT_VARIABLE two ERROR_VARIABLE ranks2 RESULT_VARIABLE status2)
if(NOT ranks1 MATCHES "^1 ranks" OR NOT ranks2 MATCHES "2 ranks")
  message(FATAL_ERROR "expected 1 rank alone and 2 under ${MPIEXEC}, got: ${ranks1} / ${ranks2}")
endif()
if(NOT status1 EQUAL 0 OR NOT status2 EQUAL 0)
  message(FATAL_ERROR "runs failed: one process ${status1}, two ranks ${status2}")
endif()
if(NOT one STREQUAL two)
  message(FATAL_ERROR "two ranks differ from one process:\n--- one\n${one}\n--- two\n${two}")
endif()
if(FIT)
  foreach(name estimates.csv residuals.csv report.txt WELLS_fit.INP)
    file(READ ${WORK}/one/${name} a)
    file(READ ${WORK}/two/${name} b)
    if(NOT a STREQUAL b)
      message(FATAL_ERROR "${name} differs between one process and two ranks")
    endif()
  endforeach()
endif()
string(LENGTH "${one}" length)
if(length LESS 200)
  message(FATAL_ERROR "too short an output:\n${one}")
endif()
message(STATUS "same ${length} bytes from one process and from two ranks")
