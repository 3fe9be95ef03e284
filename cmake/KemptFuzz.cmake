# libFuzzer targets. Clang only, off by default (`make fuzz` turns them on):
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKEMPT_FUZZ=ON
#   cmake --build build-fuzz --target fuzz_all
#   ctest --test-dir build-fuzz -R '^fuzz\.'      # each target for KEMPT_FUZZ_SECONDS
#
# kempt_add_fuzz_target(NAME SOURCES file... LIBRARIES lib... SEEDS folder [OPTIONS flag...])
# builds NAME with coverage instrumentation and the sanitizers, adds it to `fuzz_all`, and runs it
# under CTest as `fuzz.NAME` for KEMPT_FUZZ_SECONDS. OPTIONS go to libFuzzer as they are
# (-max_len=N where an input must be long to reach a fault, -dict=FILE for a format's words). New inputs go to a corpus folder in the build
# tree (the first folder given), the seeds are only read, and a crash leaves its input in the
# build tree. The code under test is compiled into the target itself, so it is instrumented too.
option(KEMPT_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
set(KEMPT_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under CTest")

set(KEMPT_FUZZ_ENABLED OFF)
if(KEMPT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(KEMPT_FUZZ_ENABLED ON)
  add_custom_target(fuzz_all)
elseif(KEMPT_FUZZ)
  message(WARNING "KEMPT_FUZZ needs clang; the fuzz targets are not built")
endif()

function(kempt_add_fuzz_target name)
  if(NOT KEMPT_FUZZ_ENABLED)
    return()
  endif()
  cmake_parse_arguments(FUZZ "" "SEEDS" "SOURCES;LIBRARIES;OPTIONS" ${ARGN})
  add_executable(${name} ${FUZZ_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined,float-cast-overflow
    -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined,float-cast-overflow)
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_all ${name})

  set(found ${CMAKE_BINARY_DIR}/fuzz/${name}_corpus)
  file(MAKE_DIRECTORY ${found})
  add_test(NAME fuzz.${name}
    COMMAND ${name} -max_total_time=${KEMPT_FUZZ_SECONDS} -rss_limit_mb=2048 ${FUZZ_OPTIONS}
      -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz/${name}- ${found} ${FUZZ_SEEDS}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
