# What `cmake --install` and `make deb` put on a machine besides the
# programs: man pages, bash completion, and the Debian package around it all.
# Every page in docs/ and every file in completion/ is taken, so a new
# program needs only its page and its completion file.

# Man pages, compressed as Debian wants them (gzip -n: no name or time
# inside, so a rebuild gives the same bytes).
file(GLOB fdk_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.1)
set(fdk_man_dir ${PROJECT_BINARY_DIR}/man)
set(fdk_man_gz)
foreach(page ${fdk_man_pages})
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${fdk_man_dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fdk_man_dir}
    COMMAND gzip -9 -n -c ${page} > ${fdk_man_dir}/${name}.gz
    DEPENDS ${page} VERBATIM)
  list(APPEND fdk_man_gz ${fdk_man_dir}/${name}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${fdk_man_gz})
install(FILES ${fdk_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# bash-completion loads completions/NAME when NAME is first completed. Its
# folder comes from its pkg-config file, taken relative to our own prefix so
# that a /usr/local install and the package (prefix /usr) both land where
# bash-completion looks (it searches every XDG_DATA_DIRS folder, and
# /usr/local/share is one by default). Debian's file names datadir as an
# absolute path, hence both variables are redefined.
set(fdk_completion_dir share/bash-completion/completions)
find_program(FDK_PKG_CONFIG pkg-config)
if(FDK_PKG_CONFIG)
  execute_process(
    COMMAND ${FDK_PKG_CONFIG} --define-variable=prefix=/PREFIX --define-variable=datadir=/PREFIX/share
            --variable=completionsdir bash-completion
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND found MATCHES "^/PREFIX/(.+)$")
    set(fdk_completion_dir ${CMAKE_MATCH_1})
  endif()
endif()
set(FDK_BASH_COMPLETION_DIR ${fdk_completion_dir} CACHE STRING
    "Where bash completion goes, relative to the install prefix")
file(GLOB fdk_completions CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/completion/*)
install(FILES ${fdk_completions} DESTINATION ${FDK_BASH_COMPLETION_DIR})

# What Debian wants beside every package: the copyright in its machine-readable
# form and the changelog, named changelog.gz as for a package of its own
# upstream (a version without a Debian revision); and lintian's overrides,
# each with its reason above it.
set(fdk_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/flikdeck)
set(fdk_changelog ${PROJECT_BINARY_DIR}/doc/changelog)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${fdk_changelog} @ONLY)
add_custom_command(OUTPUT ${fdk_changelog}.gz
  COMMAND gzip -9 -n -c ${fdk_changelog} > ${fdk_changelog}.gz
  DEPENDS ${fdk_changelog} VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${fdk_changelog}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/copyright ${fdk_changelog}.gz
        DESTINATION ${fdk_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME flikdeck)

# The Debian package: `make deb` (with Debian's compiler and linker flags,
# scripts/deb.sh), or cpack -G DEB in a build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flikdeck)
set(CPACK_PACKAGE_VENDOR FlikDeck)
set(CPACK_PACKAGE_CONTACT "FlikDeck maintainers <maintainers@users.noreply.c-seed-33a09d14.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen text-mode shell for browsing, playing and deleting GRASP animations")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "FlikDeck is a DOS shell for GRASP animations (.GL files and self-running .EXE\n\
animations) on an 80x25 text screen in the terminal. It runs on a small DOS\n\
machine of its own that maps drive letters onto host folders and runs DOS\n\
programs, such as the GRASP player GRASPRT.EXE, through DOSBox. fdk runs its\n\
launch batch file the way the DOS command interpreter does.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS dosbox)
set(CPACK_STRIP_FILES ON)
# The runtime packages (ncurses and whatever else the programs link) are
# read off the programs themselves, so the list cannot go stale. SDL2 is
# loaded by its soname at the first sound or window, and libchafa for the
# player's sixels, kitty graphics and ASCII, which dpkg-shlibdeps cannot
# see: their runtime packages are named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libchafa0")
if(SDL2_FOUND)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libchafa0, libsdl2-2.0-0")
endif()
find_program(FDK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(FDK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the package's Depends will be empty")
endif()
include(CPack)
