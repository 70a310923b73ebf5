# Version check time and download throughput of the update component against curl, from the test FTP server.
add_executable(bench_update bench_update.cpp)
target_link_libraries(bench_update PRIVATE quolla_update)
# It stands in for the client whose version the check reads.
quolla_version_section(bench_update)
target_compile_definitions(bench_update PRIVATE QUOLLA_FTP_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/tests/ftpserver")
# The component downloads into its program's folder.
set_target_properties(bench_update PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/update)
quolla_warnings(bench_update)
