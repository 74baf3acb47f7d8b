# Every fuzz corpus replayed as a regression test in the test build (gcc, sanitizers): each
# fuzz/<name>_fuzz.cpp is compiled once with its entry points renamed, together with the
# extra sources its fuzz/<name>_fuzz.cmake names, into one program that runs the files of
# fuzz/corpus/<name>/ through the entry of the target given on its command line.
set(V860_FUZZ_DIR ${PROJECT_SOURCE_DIR}/fuzz)
file(GLOB V860_REPLAY_SOURCES CONFIGURE_DEPENDS ${V860_FUZZ_DIR}/*_fuzz.cpp)
set(V860_REPLAY_TABLE "")
add_executable(test_fuzz_corpus ${V860_FUZZ_DIR}/replay_main.cpp)
foreach(source ${V860_REPLAY_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" short ${name})
  # The target's own name, so that fuzz/<name>.cmake applies to it as it does in the fuzz build.
  add_library(${name} OBJECT ${source})
  target_compile_definitions(${name} PRIVATE LLVMFuzzerTestOneInput=V860Replay_${short}
                                             LLVMFuzzerInitialize=V860ReplayInit_${short})
  target_link_libraries(${name} PRIVATE v860core)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  if(EXISTS ${V860_FUZZ_DIR}/${name}.cmake)
    include(${V860_FUZZ_DIR}/${name}.cmake)
  endif()
  target_link_libraries(test_fuzz_corpus PRIVATE ${name})
  string(APPEND V860_REPLAY_TABLE "V860_REPLAY(${short})\n")
  # The round trip works on the image reader's inputs.
  set(corpus ${V860_FUZZ_DIR}/corpus/${short})
  if(short STREQUAL "image_roundtrip")
    set(corpus ${V860_FUZZ_DIR}/corpus/image_reader)
  endif()
  add_test(NAME FuzzCorpus.${short} COMMAND test_fuzz_corpus ${short} ${corpus})
  set_tests_properties(FuzzCorpus.${short} PROPERTIES ENVIRONMENT "${V860_TEST_ENV}")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay/replay_targets.inc CONTENT "${V860_REPLAY_TABLE}")
target_include_directories(test_fuzz_corpus PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay)
target_link_libraries(test_fuzz_corpus PRIVATE v860core)
set_target_properties(test_fuzz_corpus PROPERTIES AUTOMOC OFF)
