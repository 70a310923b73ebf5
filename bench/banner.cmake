# The header banner's CPU cost under an X server (run by bench/banner).
add_executable(bench_banner ${CMAKE_CURRENT_LIST_DIR}/bench_banner.cpp)
target_link_libraries(bench_banner PRIVATE quolla_widgets)
quolla_warnings(bench_banner)
