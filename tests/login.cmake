quolla_add_test(tst_login SOURCES tst_login.cpp LIBS quolla_db_test_support quolla_client
    FIXTURES firebird LOCKS firebird TIMEOUT 120)
