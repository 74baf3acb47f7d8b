# The venue reader belongs to the command-line tool; its sources and the network fuse it
# asks about host names are built here instrumented with the target.
set(V860_CTL_DIR ${PROJECT_SOURCE_DIR}/tools/ctl)
target_sources(${fuzz_target} PRIVATE ${V860_CTL_DIR}/venue_csv.cpp ${V860_CTL_DIR}/link_target.cpp
                                      ${V860_CTL_DIR}/quoted.cpp ${PROJECT_SOURCE_DIR}/src/platform/net_guard.cpp)
target_include_directories(${fuzz_target} PRIVATE ${V860_CTL_DIR})
target_link_libraries(${fuzz_target} PRIVATE Qt6::Core Qt6::Network)
