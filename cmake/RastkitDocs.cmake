# The library manual and the HTML API reference, both generated from the
# public headers' comments and docs/overview.txt by docs/apidoc.py.  The
# man pages are built and installed by default; the HTML reference only by
# the `docs` target (`make docs`).

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(WARNING "python3 not found: building without the manual pages")
  return()
endif()

file(GLOB RK_PUBLIC_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/*.h)
file(GLOB RK_DOC_TOOL CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.py)
set(RK_APIDOC ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/docs/apidoc.py)
set(RK_OVERVIEW ${CMAKE_SOURCE_DIR}/docs/overview.txt)
set(RK_MAN3 ${CMAKE_BINARY_DIR}/man/man3)

add_custom_command(OUTPUT ${RK_MAN3}/rastkit.3
  COMMAND ${RK_APIDOC} man ${RK_MAN3} ${PROJECT_VERSION} ${RK_OVERVIEW} ${RK_PUBLIC_HEADERS}
  DEPENDS ${RK_PUBLIC_HEADERS} ${RK_DOC_TOOL} ${RK_OVERVIEW}
  COMMENT "Writing the library manual pages")
add_custom_target(manpages ALL DEPENDS ${RK_MAN3}/rastkit.3)
install(DIRECTORY ${RK_MAN3} DESTINATION ${CMAKE_INSTALL_MANDIR})

add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/html
  COMMAND ${RK_APIDOC} html ${CMAKE_BINARY_DIR}/html/index.html ${PROJECT_VERSION} ${RK_OVERVIEW}
          ${RK_PUBLIC_HEADERS}
  DEPENDS ${RK_PUBLIC_HEADERS} ${RK_DOC_TOOL} ${RK_OVERVIEW}
  COMMENT "Writing the HTML API reference")
add_custom_target(docs DEPENDS ${CMAKE_BINARY_DIR}/html/index.html)
