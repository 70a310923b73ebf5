# Desktop notifications against a real dunst on a private D-Bus session under Xvfb, fresh for every run.
add_test(NAME notifyserver_start COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/notifyserver start ${QUOLLA_NOTIFY_DIR})
add_test(NAME notifyserver_stop COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/notifyserver stop ${QUOLLA_NOTIFY_DIR})
set_tests_properties(notifyserver_start PROPERTIES FIXTURES_SETUP notifyserver RESOURCE_LOCK notifyserver TIMEOUT 30)
set_tests_properties(notifyserver_stop PROPERTIES FIXTURES_CLEANUP notifyserver RESOURCE_LOCK notifyserver TIMEOUT 30)

quolla_add_test(tst_notifications SOURCES tst_notifications.cpp LIBS quolla_os
    FIXTURES notifyserver LOCKS notifyserver TIMEOUT 60
    ENVIRONMENT "QUOLLA_NOTIFY_DIR=${QUOLLA_NOTIFY_DIR}")
