# Streams, packet files and the packet filter.
list(APPEND SCENE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/stream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_stream_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet_match_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet_filter_test.cpp)

