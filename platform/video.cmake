# The virtual SVGA adapter: video BIOS, conventional memory, screen file.
add_library(tavelle_video STATIC video_bios.cpp video_lowmem.cpp video_screen.cpp)
target_link_libraries(tavelle_video PUBLIC tavelle_flags tavelle_runtime)

# The same adapter for the 16-bit capture tool's runtime.
add_library(tavelle_video16 STATIC video_bios.cpp video_lowmem.cpp video_screen.cpp)
target_link_libraries(tavelle_video16 PUBLIC tavelle_flags tavelle_runtime16)
