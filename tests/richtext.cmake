quolla_add_test(tst_richtext SOURCES tst_richtext.cpp LIBS quolla_richtext TIMEOUT 60)

# The reader's libFuzzer target, built with clang in a folder of its own and run for a minute.
add_test(NAME fuzz_rtf_reader
    COMMAND ${PROJECT_SOURCE_DIR}/tests/fuzz/run_rtf_fuzzer ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/fuzz-rtf 60)
set_tests_properties(fuzz_rtf_reader PROPERTIES TIMEOUT 900 LABELS fuzz)
