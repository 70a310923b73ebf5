quolla_add_test(tst_settings SOURCES tst_settings.cpp LIBS quolla_common TIMEOUT 30)
