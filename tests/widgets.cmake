quolla_add_test(tst_query_model SOURCES tst_query_model.cpp LIBS quolla_widgets TIMEOUT 30)
quolla_add_test(tst_rows_in_sight SOURCES tst_rows_in_sight.cpp LIBS quolla_widgets TIMEOUT 30)
