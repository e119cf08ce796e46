# rk_debian_depends(<out-var> <shared library file>...): the Debian
# dependency of each library the build linked, as "package (>= version)"
# from the owning package's shlibs entry (or the bare package name), joined
# with ", ".  Asking dpkg once at configure time keeps `cpack` fast; the
# libraries are whatever the build found, so the names follow the release.
function(rk_debian_depends out)
  find_program(RK_DPKG_QUERY dpkg-query)
  set(depends "")
  foreach(library ${ARGN})
    if(NOT RK_DPKG_QUERY OR NOT EXISTS "${library}")
      continue()
    endif()
    get_filename_component(real "${library}" REALPATH)
    get_filename_component(file "${real}" NAME)
    get_filename_component(dir "${real}" DIRECTORY)
    get_filename_component(dir "${dir}" NAME)
    # "*/" also matches the /lib path that merged-/usr systems record; the
    # directory keeps lib32 and other multilib copies out.
    execute_process(COMMAND ${RK_DPKG_QUERY} -S "*/${dir}/${file}"
      OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX MATCH "^[^:,]+(:[a-z0-9]+)?" package "${owner}")
    if(NOT package)
      continue()
    endif()
    string(REGEX REPLACE ":.*" "" name "${package}")
    # libz.so.1.2.13 -> "libz 1", the key of the shlibs line.
    string(REGEX MATCH "^(.+)\\.so\\.([0-9]+)" soname "${file}")
    execute_process(COMMAND ${RK_DPKG_QUERY} --control-show ${package} shlibs
      OUTPUT_VARIABLE shlibs ERROR_QUIET)
    set(entry "${name}")
    if(soname)
      string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" key "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
      string(REGEX MATCH "(^|\n)${key} ([^\n]+)" line "${shlibs}")
      if(line)
        set(entry "${CMAKE_MATCH_2}")
      endif()
    endif()
    list(APPEND depends "${entry}")
  endforeach()
  list(REMOVE_DUPLICATES depends)
  list(JOIN depends ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
