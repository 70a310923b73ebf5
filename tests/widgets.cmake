quolla_add_test(tst_query_model SOURCES tst_query_model.cpp LIBS quolla_widgets TIMEOUT 30)
