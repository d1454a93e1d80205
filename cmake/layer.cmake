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
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "LANG=C.UTF-8;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;XDG_STATE_HOME=${PROJECT_BINARY_DIR}/test-state")
  endif()
endfunction()
