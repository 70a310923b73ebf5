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

# The database layer's public headers keep the client library out: one unit, built with the rest,
# includes every one of them and fails to compile if a Firebird type or header comes in with them.
file(GLOB db_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/db/*.h)
list(FILTER db_public_headers EXCLUDE REGEX "_p\\.h$")
set(db_public_headers_unit "// Any declaration of namespace Firebird, or use of it, collides with this object.\nint Firebird;\n")
foreach(header ${db_public_headers})
    string(APPEND db_public_headers_unit "#include \"${header}\"\n")
endforeach()
string(APPEND db_public_headers_unit "#ifdef JRD_IBASE_H\n#error \"a public header of platform/db includes ibase.h\"\n#endif\n")
file(CONFIGURE OUTPUT db_public_headers.cpp CONTENT "${db_public_headers_unit}" @ONLY)
add_library(db_public_headers OBJECT ${CMAKE_CURRENT_BINARY_DIR}/db_public_headers.cpp)
target_link_libraries(db_public_headers PRIVATE quolla_db)
quolla_warnings(db_public_headers)

quolla_add_test(tst_silent_link SOURCES tst_silent_link.cpp LIBS quolla_db_test_support
    FIXTURES firebird LOCKS firebird TIMEOUT 180)

# No window or dialog includes the database layer's connection, transactions, queries or listener.
add_test(NAME window_includes
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_window_includes.cmake)
set_tests_properties(window_includes PROPERTIES TIMEOUT 30)
