# p2p_write_layers(<file>): writes, for every target of the project's own
# folders, its folder, its sources and the targets it links, one line
# each, for tests/check_layers.py to compare with what the files include.
function(p2p_targets_of directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    p2p_targets_of(${folder} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(p2p_write_layers file)
  p2p_targets_of(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY"
       OR folder MATCHES "^(_deps|googletest)" OR folder MATCHES "^/")
      continue()
    endif()
    string(APPEND lines "${target}\t${folder}\t"
           "$<JOIN:$<TARGET_PROPERTY:${target},SOURCES>,;>\t"
           "$<JOIN:$<TARGET_PROPERTY:${target},LINK_LIBRARIES>,;>\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${lines}")
endfunction()
