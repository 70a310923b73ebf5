# The main window against a database of 200 users and 1,000,000 messages (seeded with isql-fb).
add_executable(bench_conversation ${CMAKE_CURRENT_LIST_DIR}/bench_conversation.cpp)
target_link_libraries(bench_conversation PRIVATE quolla_client)
quolla_warnings(bench_conversation)
