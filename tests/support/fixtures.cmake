# The fixture sources that the tests, the benchmarks and the fuzz targets
# share (the in-memory stream and the TIFF builder); they need only the
# public header, so each user compiles them with its own flags.
set(RK_FIXTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/mem_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff_builder.cpp)
