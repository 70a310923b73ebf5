# An office of workstations sending to one another while a relay cuts every link (run by bench/run;
# a small version runs as the test bench_office_small).
add_executable(bench_office ${CMAKE_CURRENT_LIST_DIR}/bench_office.cpp)
target_link_libraries(bench_office PRIVATE quolla_client quolla_db_test_support)
quolla_warnings(bench_office)
