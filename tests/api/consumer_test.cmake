# Installs the build into a folder of its own, then configures, builds and runs
# examples/cpp against it, as a user's project would: only the installed
# headers, library and package configuration are visible to it.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P consumer_test.cmake
foreach(step IN ITEMS install configure build run)
  set(command_install ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
  set(command_configure ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/cpp -B ${WORK_DIR}/build -G Ninja
                        -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_BUILD_TYPE=Release)
  set(command_build ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
  set(command_run ${WORK_DIR}/build/breakthrough_table ${SOURCE_DIR}/examples/LAGOON.INP 3)
  execute_process(COMMAND ${command_${step}} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${step} failed (${status}):\n${out}\n${err}")
  endif()
endforeach()
# The table: a heading per velocity, then one line per output time.
if(NOT out MATCHES "# V = 0.3\n" OR NOT out MATCHES "# V = 0.6\n")
  message(FATAL_ERROR "unexpected output:\n${out}")
endif()
# No internal header may have been installed or be needed.
file(GLOB_RECURSE installed_headers RELATIVE ${WORK_DIR}/prefix/include ${WORK_DIR}/prefix/include/*)
foreach(header IN LISTS installed_headers)
  if(NOT header MATCHES "^plumex/[a-z_]+\\.hpp$")
    message(FATAL_ERROR "unexpected installed header ${header}")
  endif()
  file(STRINGS ${WORK_DIR}/prefix/include/${header} includes REGEX "#include \"")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#include \"plumex/")
      message(FATAL_ERROR "${header} includes an internal header: ${line}")
    endif()
  endforeach()
endforeach()
