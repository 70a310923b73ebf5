quolla_add_test(tst_banner SOURCES tst_banner.cpp LIBS quolla_widgets TIMEOUT 60)
