# GoogleTest, and p2p_unit_tests(): a test binary per library, beside the
# units it tests, linking only what the library may use.
if(CMAKE_CROSSCOMPILING)
  # Debian's libgtest-dev is built for this machine only: a cross build makes
  # GoogleTest for its target from the sources Debian ships.
  set(PROFILE2PATTERN_GTEST_SOURCE /usr/src/googletest CACHE PATH
      "GoogleTest's sources, built for the target of a cross build")
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${PROFILE2PATTERN_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Test tables leave the trailing fields of a case at their defaults: linked
# after p2p_flags, so that this comes after its -Wextra.
add_library(p2p_test_flags INTERFACE)
target_compile_options(p2p_test_flags INTERFACE -Wno-missing-field-initializers)

# p2p_unit_tests(<target> <source>... LIBRARIES <library>...)
function(p2p_unit_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 unit "" "" "LIBRARIES")
  add_executable(${target} ${unit_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${unit_LIBRARIES} p2p_flags
                        p2p_test_flags GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
