# The reader is Qt's XML stream reader; it is built here instrumented with the target.
target_sources(definition_reader_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/fixture_definition_reader.cpp)
target_link_libraries(definition_reader_fuzz PRIVATE Qt6::Core)
