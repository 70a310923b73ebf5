# The client as a whole program, started as a process under an X server of the test's own.
add_executable(program_standin program_standin.cpp)
target_link_libraries(program_standin PRIVATE Qt6::Core)
quolla_version_section(program_standin)
quolla_warnings(program_standin)

quolla_add_test(tst_client_program SOURCES tst_client_program.cpp LIBS quolla_db_test_support
    FIXTURES "firebird;ftpserver" LOCKS "firebird;ftpserver" TIMEOUT 180
    ENVIRONMENT "QUOLLA_UPDATE_SERVER=127.0.0.1:${QUOLLA_FTP_PORT};QUOLLA_UPDATE_FTP_ROOT=${QUOLLA_FTP_DIR}/root")
target_compile_definitions(tst_client_program PRIVATE
    QUOLLA_CLIENT_PROGRAM="$<TARGET_FILE:QuollaMessenger>"
    QUOLLA_PROGRAM_STANDIN="$<TARGET_FILE:program_standin>")
add_dependencies(tst_client_program QuollaMessenger program_standin)
