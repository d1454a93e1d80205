# fdk_layer(NAME DEPS a b ...)
# Builds every *.cpp of the calling folder (but the *_test.cpp) into the static
# library fdk_NAME, and every *_test.cpp into the test program NAME_tests.
# New files are picked up at the next build without touching this file.
function(fdk_layer name)
  cmake_parse_arguments(L "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(sources)
    add_library(fdk_${name} STATIC ${sources})
    target_include_directories(fdk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(fdk_${name} PUBLIC ${L_DEPS})
  else()  # a layer still without code
    add_library(fdk_${name} INTERFACE)
    target_include_directories(fdk_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(fdk_${name} INTERFACE ${L_DEPS})
  endif()
  if(FDK_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE fdk_${name} ${L_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      FDK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" FDK_BINARY_DIR="${PROJECT_BINARY_DIR}")
    fdk_discover_tests(${name}_tests)
  endif()
endfunction()

# What every test runs with: no window, no sound device, and a state folder of
# the build's own, so that no test touches the user's alias store or DOSBox log.
set(FDK_TEST_ENVIRONMENT
  "LANG=C.UTF-8;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;XDG_STATE_HOME=${PROJECT_BINARY_DIR}/test-state")

# fdk_discover_tests(TARGET [TIMEOUT seconds])
# gtest_discover_tests, with FDK_TEST_ENVIRONMENT on every test it finds.
# gtest_discover_tests cuts a PROPERTIES value at its semicolons, so a list
# such as ENVIRONMENT cannot pass through it: a file of our own, included by
# ctest after the discovered tests, sets it on the list of their names.
function(fdk_discover_tests target)
  cmake_parse_arguments(D "" "TIMEOUT" "" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_TESTS)
  set(props "ENVIRONMENT [==[${FDK_TEST_ENVIRONMENT}]==]")
  if(D_TIMEOUT)
    string(APPEND props " TIMEOUT ${D_TIMEOUT}")
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${file}
    "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ${props})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
