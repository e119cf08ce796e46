# The walkers: what each fuzz target does with one input, compiled by the
# fuzz build (with the fuzzer's instrumentation) and by the test build,
# whose replay test runs the kept inputs through them.
include(${CMAKE_SOURCE_DIR}/tests/support/fixtures.cmake)
file(GLOB RK_WALKER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(APPEND RK_WALKER_SOURCES ${RK_FIXTURE_SOURCES})
set(RK_WALKER_INCLUDES ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/include)
