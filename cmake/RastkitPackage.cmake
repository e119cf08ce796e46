# `make package` (cpack): a Debian package and a tarball of the installed
# tree.  The .deb depends on the runtime packages of the libraries the
# build linked (C++ runtime, libc, libpng, zlib, libjpeg-turbo, libdeflate,
# libzstd).
include(${CMAKE_CURRENT_LIST_DIR}/DebianDepends.cmake)

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_NAME rastkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "rastkit")
set(CPACK_PACKAGE_CONTACT "rastkit maintainers <rastkit@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TIFF reading and writing library, tool and Tcl package")
set(CPACK_PACKAGE_DESCRIPTION
  "rastkit reads and writes TIFF 6.0 files (tiles, sub-IFDs, EXIF) through a C99 \
interface, renders them to RGBA, and ships the rastkit command-line tool, an optional \
Deflate/Zstandard/JPEG codec module and a Tcl package with a stubs table.")
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
find_package(PNG QUIET)
set(RK_RUNTIME_LIBRARIES ${PNG_LIBRARIES} ${ZLIB_LIBRARIES} ${JPEG_LIBRARIES}
  ${RK_CODEC_RUNTIME_LIBRARIES})
foreach(runtime libstdc++.so.6 libgcc_s.so.1 libc.so.6)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND RK_RUNTIME_LIBRARIES ${path})
endforeach()
rk_debian_depends(CPACK_DEBIAN_PACKAGE_DEPENDS ${RK_RUNTIME_LIBRARIES})
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tcl")

include(CPack)
