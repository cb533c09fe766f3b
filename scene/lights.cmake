# Light lists, run-time light lists and cameras with their packet modules.
list(APPEND SCENE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/light_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_list_make.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_list_compress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_list_packets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rt_light_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera_packets.cpp)
