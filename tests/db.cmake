add_library(quolla_db_test_support STATIC support/DbTestSupport.cpp support/DbTestSupport.h
    support/TcpRelay.cpp support/TcpRelay.h)
target_include_directories(quolla_db_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quolla_db_test_support PUBLIC quolla_client Qt6::Network Qt6::Test)
quolla_warnings(quolla_db_test_support)

quolla_add_test(tst_db SOURCES tst_db.cpp LIBS quolla_db_test_support
    FIXTURES firebird LOCKS firebird TIMEOUT 120)
quolla_add_test(tst_recovery SOURCES tst_recovery.cpp LIBS quolla_db_test_support
    FIXTURES firebird LOCKS firebird TIMEOUT 180)

# Starting the private server never destroys data (an instance of its own, beside the shared one).
add_test(NAME fbserver_keeps_data
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fbserver_keeps_data ${CMAKE_BINARY_DIR}/fbserver-keeps-data)
set_tests_properties(fbserver_keeps_data PROPERTIES TIMEOUT 120)

# The database layer's pure pieces, without a server (they sit behind the layer's public headers).
quolla_add_test(tst_db_codecs SOURCES tst_db_codecs.cpp LIBS quolla_db TIMEOUT 30)
target_include_directories(tst_db_codecs PRIVATE ${FIREBIRD_INCLUDE_DIR})

