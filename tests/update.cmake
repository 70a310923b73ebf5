# The update component against a real FTP server on 127.0.0.1, fresh for every run.
add_test(NAME ftpserver_start COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ftpserver start ${QUOLLA_FTP_DIR} ${QUOLLA_FTP_PORT})
add_test(NAME ftpserver_stop COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ftpserver stop ${QUOLLA_FTP_DIR})
set_tests_properties(ftpserver_start PROPERTIES FIXTURES_SETUP ftpserver RESOURCE_LOCK ftpserver TIMEOUT 30)
set_tests_properties(ftpserver_stop PROPERTIES FIXTURES_CLEANUP ftpserver RESOURCE_LOCK ftpserver TIMEOUT 30)

add_executable(tst_update_program tst_update_program.cpp)
quolla_version_section(tst_update_program)
set_target_properties(tst_update_program PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/update-tests)
quolla_warnings(tst_update_program)

add_library(quolla_update_test_support STATIC tst_update_support.cpp tst_update_support.h)
target_link_libraries(quolla_update_test_support PUBLIC quolla_update Qt6::Test)
target_compile_definitions(quolla_update_test_support PRIVATE
    QUOLLA_UPDATE_TEST_PROGRAM="$<TARGET_FILE:tst_update_program>"
    QUOLLA_UPDATE_MAKE_ZIP="${CMAKE_CURRENT_SOURCE_DIR}/update_make_zip.py")
add_dependencies(quolla_update_test_support tst_update_program)
quolla_warnings(quolla_update_test_support)

# The component works in the folder of the running program, so each test program gets a folder of its own.
function(quolla_add_update_test name)
    quolla_add_test(${name} LIBS quolla_update_test_support ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/update-tests/${name})
endfunction()

quolla_add_update_test(tst_update_files SOURCES tst_update_files.cpp TIMEOUT 60)
quolla_add_update_test(tst_update_install SOURCES tst_update_install.cpp TIMEOUT 60)
quolla_add_update_test(tst_update SOURCES tst_update.cpp
    FIXTURES ftpserver LOCKS ftpserver TIMEOUT 120
    ENVIRONMENT "QUOLLA_UPDATE_SERVER=127.0.0.1:${QUOLLA_FTP_PORT};QUOLLA_UPDATE_FTP_ROOT=${QUOLLA_FTP_DIR}/root")
quolla_add_update_test(tst_update_hostile SOURCES tst_update_hostile.cpp
    FIXTURES ftpserver LOCKS ftpserver TIMEOUT 240
    ENVIRONMENT "QUOLLA_UPDATE_SERVER=127.0.0.1:${QUOLLA_FTP_PORT};QUOLLA_UPDATE_FTP_ROOT=${QUOLLA_FTP_DIR}/root")
target_compile_definitions(tst_update_hostile PRIVATE
    QUOLLA_LYING_FTP_SERVER="${CMAKE_CURRENT_SOURCE_DIR}/lyingftpserver")
