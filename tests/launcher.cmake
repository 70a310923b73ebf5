# The launcher's runs against the private Firebird server and the test FTP server. The launcher
# works in the folder of the running program, so the test program gets a folder of its own.
quolla_add_test(tst_launcher SOURCES tst_launcher.cpp
    LIBS quolla_launcher quolla_db_test_support quolla_update_test_support
    FIXTURES "firebird;ftpserver" LOCKS "firebird;ftpserver" TIMEOUT 480
    ENVIRONMENT "QUOLLA_UPDATE_SERVER=127.0.0.1:${QUOLLA_FTP_PORT};QUOLLA_UPDATE_FTP_ROOT=${QUOLLA_FTP_DIR}/root")
set_target_properties(tst_launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/update-tests/tst_launcher)
target_compile_definitions(tst_launcher PRIVATE
    QUOLLA_PROGRAM_STANDIN="$<TARGET_FILE:program_standin>"
    QUOLLA_FB_DATA_DIR="${QUOLLA_FB_DIR}/data"
    QUOLLA_HOSTILE_FTP="${CMAKE_CURRENT_SOURCE_DIR}/ftpserver_hostile.py")
add_dependencies(tst_launcher program_standin)

# The launcher and the client as real processes.
quolla_add_test(tst_launcher_program SOURCES tst_launcher_program.cpp
    LIBS quolla_db_test_support quolla_update_test_support
    FIXTURES "firebird;ftpserver" LOCKS "firebird;ftpserver" TIMEOUT 240
    ENVIRONMENT "QUOLLA_UPDATE_SERVER=127.0.0.1:${QUOLLA_FTP_PORT};QUOLLA_UPDATE_FTP_ROOT=${QUOLLA_FTP_DIR}/root")
target_compile_definitions(tst_launcher_program PRIVATE
    QUOLLA_LAUNCHER_PROGRAM="$<TARGET_FILE:QuollaMessengerAt>"
    QUOLLA_CLIENT_PROGRAM="$<TARGET_FILE:QuollaMessenger>"
    QUOLLA_PROGRAM_STANDIN="$<TARGET_FILE:program_standin>")
add_dependencies(tst_launcher_program QuollaMessengerAt QuollaMessenger program_standin)
