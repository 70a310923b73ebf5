quolla_add_test(tst_settings SOURCES tst_settings.cpp LIBS quolla_common TIMEOUT 30)
quolla_add_test(tst_win1252 SOURCES tst_win1252.cpp LIBS quolla_common TIMEOUT 30)
quolla_add_test(tst_text_match SOURCES tst_text_match.cpp LIBS quolla_base TIMEOUT 30)
quolla_add_test(tst_single_instance SOURCES tst_single_instance.cpp LIBS quolla_os quolla_common TIMEOUT 30)
