# A manual page for every installed program, made from the usage it prints
# and its section of the README (tools/man/make_man.sh), and installed into
# share/man/man1; the examples and models go into share/tavelle/examples.
# tools/local-cluster.sh goes into share/tavelle/tools. Included by the
# top-level CMakeLists.txt once TAVELLE_PROGRAMS is known.
set(TAVELLE_MAN_DIR ${PROJECT_BINARY_DIR}/man)
set(TAVELLE_MAN_PAGES "")
set(tavelle_man_names "")
set(tavelle_man_extras_dos "Argument files" "The screen" "Settings")

# tavelle_man(name PROGRAM path SUMMARY text SECTION heading [USAGE args...] [EXTRAS headings...])
function(tavelle_man name)
  cmake_parse_arguments(M "" "PROGRAM;SUMMARY;SECTION" "USAGE;EXTRAS;DEPENDS" ${ARGN})
  set(page ${TAVELLE_MAN_DIR}/${name}.1)
  set(args --program ${M_PROGRAM} --name ${name} --version ${PROJECT_VERSION}
           --readme ${PROJECT_SOURCE_DIR}/README.md --summary "${M_SUMMARY}" --section "${M_SECTION}"
           --see-also "${TAVELLE_MAN_ALL}" --out ${page})
  foreach(a ${M_USAGE})
    list(APPEND args --usage-arg ${a})
  endforeach()
  foreach(e ${M_EXTRAS})
    list(APPEND args --extra "${e}")
  endforeach()
  add_custom_command(OUTPUT ${page}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVELLE_MAN_DIR}
                     COMMAND bash ${PROJECT_SOURCE_DIR}/tools/man/make_man.sh ${args}
                     DEPENDS ${PROJECT_SOURCE_DIR}/tools/man/make_man.sh ${PROJECT_SOURCE_DIR}/README.md ${M_DEPENDS}
                     COMMENT "Writing the manual page ${name}.1" VERBATIM)
  set(TAVELLE_MAN_PAGES ${TAVELLE_MAN_PAGES} ${page} PARENT_SCOPE)
  set(tavelle_man_names ${tavelle_man_names} ${name} PARENT_SCOPE)
endfunction()

# A program's page: its target, summary, README section and what makes it
# print its usage.
function(tavelle_program_man target)
  tavelle_man(${target} PROGRAM $<TARGET_FILE:${target}> DEPENDS ${target} ${ARGN})
  set(TAVELLE_MAN_PAGES ${TAVELLE_MAN_PAGES} PARENT_SCOPE)
  set(tavelle_man_names ${tavelle_man_names} PARENT_SCOPE)
endfunction()

set(TAVELLE_MAN_ALL ${TAVELLE_PROGRAMS} tavelle-farm)
list(SORT TAVELLE_MAN_ALL)
string(REPLACE ";" " " TAVELLE_MAN_ALL "${TAVELLE_MAN_ALL}")

tavelle_program_man(polyscan SUMMARY "scan-line renderer: packet files to native images and the screen"
                    SECTION polyscan EXTRAS ${tavelle_man_extras_dos})
tavelle_program_man(litbake SUMMARY "pre-shader: bakes the lighting into a packet file"
                    SECTION litbake EXTRAS "Argument files" Settings)
tavelle_program_man(snapwin SUMMARY "copies a window of the screen into a native image file"
                    SECTION snapwin EXTRAS ${tavelle_man_extras_dos})
tavelle_program_man(modelimport SUMMARY "turns a 3D model into a packet file" SECTION modelimport USAGE --help)
tavelle_program_man(pacdump SUMMARY "lists the packets of a packet file" SECTION row:Tools USAGE --help)
tavelle_program_man(kexconv SUMMARY "converts between native images, PNG and PIX files; edits image headers"
                    SECTION row:Tools EXTRAS Alpha "Argument files")
tavelle_program_man(screenview SUMMARY "writes what the screen shows to a PNG" SECTION row:Tools USAGE --help
                    EXTRAS "The screen")
tavelle_program_man(screenwatch SUMMARY "shows the screen live in a window" SECTION row:Tools USAGE --help
                    EXTRAS "The screen")
tavelle_program_man(tavelle-render SUMMARY "renders a 3D model to a picture in one command"
                    SECTION tavelle-render USAGE --help)
tavelle_program_man(tavelle-stitch SUMMARY "joins the bands of one frame into its native image and PNG"
                    SECTION tavelle-farm USAGE --help)
tavelle_man(tavelle-farm PROGRAM ${PROJECT_SOURCE_DIR}/tools/farm/tavelle-farm
            DEPENDS ${PROJECT_SOURCE_DIR}/tools/farm/tavelle-farm
            SUMMARY "renders turntables and large pictures on a Slurm cluster" SECTION tavelle-farm USAGE --help)

# A program without a page fails here rather than in the install test.
foreach(program ${TAVELLE_PROGRAMS})
  if(NOT program IN_LIST tavelle_man_names)
    message(FATAL_ERROR "${program} has no manual page: add it in tools/man/man_pages.cmake")
  endif()
endforeach()

add_custom_target(man ALL DEPENDS ${TAVELLE_MAN_PAGES})
install(FILES ${TAVELLE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tavelle/examples
        PATTERN "*.cpp" EXCLUDE PATTERN "*.h" EXCLUDE PATTERN "*.cmake" EXCLUDE PATTERN "CMakeLists.txt" EXCLUDE)
# The one-machine Slurm cluster the README's farm examples start.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/local-cluster.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/tavelle/tools)
