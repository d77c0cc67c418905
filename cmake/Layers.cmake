# Each layer of the program is a library whose headers are reached through
# an include root of its own: a folder in the build tree that holds one
# link, named after the layer's folder, to that folder. A layer sees its own
# headers and those of the layers it links (below it), never those above,
# so an include that points upward fails to build ("file not found").
#
#   qera_layer(<target> <source folder> <prefix> [LINKS <targets>...]
#              [EXCLUDE <subfolders>...])
#
# The sources are every .cpp below the folder, except those below the
# subfolders named by EXCLUDE (layers of their own); headers are included
# as "<prefix>/<path below the folder>".
function(qera_layer target folder prefix)
  cmake_parse_arguments(PARSE_ARGV 3 _L "" "" "LINKS;EXCLUDE")
  set(_root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${_root})
  get_filename_component(_prefix_dir ${_root}/${prefix} DIRECTORY)
  file(MAKE_DIRECTORY ${_prefix_dir})
  if(NOT EXISTS ${_root}/${prefix})
    file(CREATE_LINK ${folder} ${_root}/${prefix} SYMBOLIC)
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  foreach(_sub ${_L_EXCLUDE})
    list(FILTER _sources EXCLUDE REGEX "^${folder}/${_sub}/")
  endforeach()
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${_root})
  target_link_libraries(${target} PUBLIC ${_L_LINKS})
  qera_warnings(${target})
  # The precompiled header of the folder's libraries, where it names one.
  qera_use_pch(${target} "${QERA_PCH_LIBRARY}")
endfunction()
