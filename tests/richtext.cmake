quolla_add_test(tst_richtext SOURCES tst_richtext.cpp LIBS quolla_richtext TIMEOUT 60)
