# Installs the library, its public headers and a package configuration, so
# that a CMake project uses an installed copy by
#   find_package(plumex REQUIRED)
#   target_link_libraries(app PRIVATE plumex::plumex)
include(CMakePackageConfigHelpers)

install(TARGETS plumex EXPORT plumexTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/plumex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.hpp")

set(PLUMEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/plumex)
install(EXPORT plumexTargets NAMESPACE plumex:: DESTINATION ${PLUMEX_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/plumexConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/plumexConfig.cmake
                              INSTALL_DESTINATION ${PLUMEX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/plumexConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/plumexConfig.cmake ${PROJECT_BINARY_DIR}/plumexConfigVersion.cmake
        DESTINATION ${PLUMEX_CMAKE_DIR})
