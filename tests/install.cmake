# The installed programs: what cmake --install and the Debian package give a workstation, and
# the launcher updating the client of an installation whose program folder the user cannot
# write. Installing writes the desktop entries and the start command for its prefix into the
# build folder first, so these tests take turns.
add_test(NAME install_layout COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
    -DPREFIX=${CMAKE_BINARY_DIR}/install-test -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_install.cmake)
set_tests_properties(install_layout PROPERTIES TIMEOUT 60 RESOURCE_LOCK install)

add_test(NAME package_deb COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
    -DWORK=${CMAKE_BINARY_DIR}/package-test -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_package.cmake)
set_tests_properties(package_deb PROPERTIES TIMEOUT 180 RESOURCE_LOCK install)

quolla_add_test(tst_installed_update SOURCES tst_installed_update.cpp
    LIBS quolla_db_test_support quolla_update_test_support
    FIXTURES "firebird;ftpserver" LOCKS "firebird;ftpserver;install" TIMEOUT 300
    ENVIRONMENT "QUOLLA_UPDATE_SERVER=127.0.0.1:${QUOLLA_FTP_PORT};QUOLLA_UPDATE_FTP_ROOT=${QUOLLA_FTP_DIR}/root")
target_compile_definitions(tst_installed_update PRIVATE
    QUOLLA_BUILD_DIR="${CMAKE_BINARY_DIR}"
    QUOLLA_PROGRAM_STANDIN="$<TARGET_FILE:program_standin>")
add_dependencies(tst_installed_update QuollaMessengerAt QuollaMessenger program_standin)
