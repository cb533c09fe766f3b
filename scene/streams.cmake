# Streams, packet files and the packet filter.
list(APPEND SCENE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fetch_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seek_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copy_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_left.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet_match.cpp
  ${CMAKE_CURRENT_LIST_DIR}/packet_filter.cpp)
