quolla_add_test(tst_messages SOURCES tst_messages.cpp LIBS quolla_db_test_support quolla_client
    FIXTURES firebird LOCKS firebird TIMEOUT 120)
