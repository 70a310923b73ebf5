quolla_add_test(tst_conversation SOURCES tst_conversation.cpp LIBS quolla_db_test_support quolla_client
    FIXTURES "firebird;notifyserver" LOCKS "firebird;notifyserver" TIMEOUT 180
    ENVIRONMENT "QUOLLA_NOTIFY_DIR=${QUOLLA_NOTIFY_DIR}")
