quolla_add_test(tst_messages SOURCES tst_messages.cpp ${PROJECT_SOURCE_DIR}/client/Client.qrc LIBS quolla_db_test_support quolla_client
    FIXTURES firebird LOCKS firebird TIMEOUT 120)
