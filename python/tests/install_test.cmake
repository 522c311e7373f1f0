# Installs the build into a folder of its own and imports the module from the
# site-packages folder there, with nothing of the build on the path.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DPYTHON=... -DSITE_PACKAGES=... -P install_test.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed (${status}):\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONPATH PYTHONPATH=${WORK_DIR}/${SITE_PACKAGES}
                        ${PYTHON} -c "import plumex; print(plumex.__file__); plumex.Job(1).copy()"
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "^${WORK_DIR}/${SITE_PACKAGES}/plumex")
  message(FATAL_ERROR "the installed module was not imported (${status}):\n${out}\n${err}")
endif()
