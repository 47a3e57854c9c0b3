# The layers of the DOS front end, each a static library over the layers below it only.
#
# A layer sees its own folder and the folders of the layers below it, and no other: its include
# root, build/layers/FOLDER, holds a link to each of those folders and to nothing else. A header
# of a layer above, or beside, is therefore not found, and a source that includes one fails to
# compile; a call into such a layer would not link either, since the library does not link it.

# deqov_layer(TARGET FOLDER SOURCES source... [BELOW layer...]): the library TARGET of the sources
# in src/FOLDER, which may use the layers BELOW and, through them, theirs.
function(deqov_layer target folder)
  cmake_parse_arguments(arg "" "" "SOURCES;BELOW" ${ARGN})
  set(seen ${folder})
  foreach(lower ${arg_BELOW})
    get_target_property(lower_seen ${lower} DEQOV_LAYER_FOLDERS)
    list(APPEND seen ${lower_seen})
  endforeach()
  list(REMOVE_DUPLICATES seen)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(name ${seen})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  endforeach()
  add_library(${target} STATIC ${arg_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${arg_BELOW})
  set_target_properties(${target} PROPERTIES DEQOV_LAYER_FOLDERS "${seen}")
  # Only the host layer calls the system itself.
  if(NOT folder STREQUAL "host")
    deqov_host_calls_only(${target})
  endif()
endfunction()

# deqov_host_calls_only(TARGET [OBJECTS_OF target...]): after TARGET is built, its objects (or
# those of the targets named) are looked at, and the build fails when one calls a system call
# that the host layer (src/host) wraps, instead of the wrapper: the wrapped calls exist once.
function(deqov_host_calls_only target)
  cmake_parse_arguments(arg "" "" "OBJECTS_OF" ${ARGN})
  if(NOT arg_OBJECTS_OF)
    set(arg_OBJECTS_OF ${target})
  endif()
  set(objects)
  foreach(source_target ${arg_OBJECTS_OF})
    list(APPEND objects "$<JOIN:$<TARGET_OBJECTS:${source_target}>,|>")
  endforeach()
  list(JOIN objects "|" objects)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=${objects}"
            -P ${PROJECT_SOURCE_DIR}/cmake/HostCalls.cmake
    VERBATIM)
endfunction()
