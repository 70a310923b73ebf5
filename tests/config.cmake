quolla_add_test(tst_config SOURCES tst_config.cpp LIBS quolla_db_test_support quolla_client
    FIXTURES firebird LOCKS firebird TIMEOUT 180)
