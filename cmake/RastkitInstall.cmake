# Install rules of the core library: headers, the shared and static
# libraries, the Tcl package, pkg-config files and the CMake package.
# Every path the installed files hold is relative to where they sit, so a
# tree installed (or unpacked) under any prefix works without environment
# variables.

install(TARGETS rastkit rastkit_static EXPORT rastkitTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

set(RK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rastkit)
set(RK_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The .pc files find the prefix from their own place.
file(RELATIVE_PATH RK_PC_TO_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")

if(RASTKIT_TCL)
  # The client half of the stubs mechanism carries Tcl's headers and stub
  # library with it, for CMake users (rastkit::stub) and pkg-config users
  # (rastkit-stub) alike.
  set_target_properties(rastkitstub PROPERTIES EXPORT_NAME stub)
  target_include_directories(rastkitstub INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(rastkitstub INTERFACE ${TCL_STUB_LIBRARY})
  install(TARGETS rastkitstub EXPORT rastkitStubTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(EXPORT rastkitStubTargets NAMESPACE rastkit:: DESTINATION ${RK_CMAKE_DIR})
  configure_file(cmake/rastkit-stub.pc.in ${CMAKE_BINARY_DIR}/rastkit-stub.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/rastkit-stub.pc DESTINATION ${RK_PC_DIR})

  # <libdir>/rastkit3.9.4/: pkgIndex.tcl beside a relative link to the
  # library, so the package loads wherever the tree is installed.
  set(RK_TCL_DIR ${CMAKE_INSTALL_LIBDIR}/rastkit${PROJECT_VERSION})
  install(FILES tcl/pkgIndex.tcl DESTINATION ${RK_TCL_DIR})
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink
    ../librastkit.so.3 \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RK_TCL_DIR}/librastkit.so.3)")
endif()

install(EXPORT rastkitTargets NAMESPACE rastkit:: DESTINATION ${RK_CMAKE_DIR})
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/rastkitConfig.cmake.in
  ${CMAKE_BINARY_DIR}/rastkitConfig.cmake INSTALL_DESTINATION ${RK_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/rastkitConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/rastkitConfig.cmake ${CMAKE_BINARY_DIR}/rastkitConfigVersion.cmake
  DESTINATION ${RK_CMAKE_DIR})

configure_file(cmake/rastkit.pc.in ${CMAKE_BINARY_DIR}/rastkit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/rastkit.pc DESTINATION ${RK_PC_DIR})
