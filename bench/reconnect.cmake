# The user-interface thread during an outage, while the data module reconnects in the background.
add_executable(bench_reconnect ${CMAKE_CURRENT_LIST_DIR}/bench_reconnect.cpp)
target_link_libraries(bench_reconnect PRIVATE quolla_client quolla_db_test_support)
quolla_warnings(bench_reconnect)
