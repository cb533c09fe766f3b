# The scene records and their packet readers and writers.
list(APPEND SCENE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vert_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attr_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hom_array_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/poly_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_claims_test.cpp)
