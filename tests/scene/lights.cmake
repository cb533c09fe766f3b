# Light lists, run-time light lists and cameras.
list(APPEND SCENE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/light_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rt_light_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera_test.cpp)
