quolla_add_test(tst_usuarios SOURCES tst_usuarios.cpp LIBS quolla_db_test_support quolla_client
    FIXTURES firebird LOCKS firebird TIMEOUT 120)
