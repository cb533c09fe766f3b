# The scene records and their packet readers and writers.
list(APPEND SCENE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vert_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vert_list_packets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attr_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attr_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attr_list_packets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hom_array.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hom_array_packets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/poly_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/poly_list_packets.cpp)
