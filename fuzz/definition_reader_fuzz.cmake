# The reader is Qt's XML stream reader; it is built here instrumented with the target.
target_sources(${fuzz_target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/fixture_definition_reader.cpp)
target_link_libraries(${fuzz_target} PRIVATE Qt6::Core)
