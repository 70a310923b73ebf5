# The main roads of both programs driven as a person would, through the accessibility bus on a
# desktop of the test's own (tests/e2e/desktop.py): Xvfb, a window manager, a tray, dunst.
add_test(NAME e2e_main_roads COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/main_roads.py)
set_tests_properties(e2e_main_roads PROPERTIES
    FIXTURES_REQUIRED "firebird;ftpserver" RESOURCE_LOCK "firebird;ftpserver" TIMEOUT 300
    ENVIRONMENT "QUOLLA_CLIENT=$<TARGET_FILE:QuollaMessenger>;QUOLLA_LAUNCHER=$<TARGET_FILE:QuollaMessengerAt>;QUOLLA_GRAB_WINDOW=$<TARGET_FILE:grab_window>;QUOLLA_FB_DIR=${QUOLLA_FB_DIR};QUOLLA_UPDATE_SERVER=127.0.0.1:${QUOLLA_FTP_PORT};QUOLLA_UPDATE_FTP_ROOT=${QUOLLA_FTP_DIR}/root")

# What an office meets on its first day: the launcher seen while it works, an update that cannot
# be installed told once, the location dialog with the server's own folder, the server kept.
add_test(NAME e2e_day_one COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/day_one.py)
set_tests_properties(e2e_day_one PROPERTIES
    FIXTURES_REQUIRED "firebird;ftpserver" RESOURCE_LOCK "firebird;ftpserver" TIMEOUT 300
    ENVIRONMENT "QUOLLA_CLIENT=$<TARGET_FILE:QuollaMessenger>;QUOLLA_LAUNCHER=$<TARGET_FILE:QuollaMessengerAt>;QUOLLA_GRAB_WINDOW=$<TARGET_FILE:grab_window>;QUOLLA_FB_DIR=${QUOLLA_FB_DIR};QUOLLA_UPDATE_SERVER=127.0.0.1:${QUOLLA_FTP_PORT};QUOLLA_UPDATE_FTP_ROOT=${QUOLLA_FTP_DIR}/root")

# The client on a link that goes silent or refuses: the click, the send, the question, nothing lost.
add_test(NAME e2e_silent_link COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/silent_link.py)
set_tests_properties(e2e_silent_link PROPERTIES
    FIXTURES_REQUIRED "firebird" RESOURCE_LOCK "firebird" TIMEOUT 300
    ENVIRONMENT "QUOLLA_CLIENT=$<TARGET_FILE:QuollaMessenger>;QUOLLA_LAUNCHER=$<TARGET_FILE:QuollaMessengerAt>;QUOLLA_GRAB_WINDOW=$<TARGET_FILE:grab_window>;QUOLLA_FB_DIR=${QUOLLA_FB_DIR}")

# Both programs in Portuguese down to Qt's own texts, as a screen reader hears them: the standard
# buttons, the context menu, the header message heard once, the effect list known as "Efeito".
add_test(NAME e2e_portuguese COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/portuguese.py)
set_tests_properties(e2e_portuguese PROPERTIES
    FIXTURES_REQUIRED firebird RESOURCE_LOCK firebird TIMEOUT 300
    ENVIRONMENT "QUOLLA_CLIENT=$<TARGET_FILE:QuollaMessenger>;QUOLLA_LAUNCHER=$<TARGET_FILE:QuollaMessengerAt>;QUOLLA_GRAB_WINDOW=$<TARGET_FILE:grab_window>;QUOLLA_FB_DIR=${QUOLLA_FB_DIR}")

# Searching a conversation: Ctrl+F, Enter to older matches, Shift+Enter to newer ones, Esc.
add_test(NAME e2e_search COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/search.py)
set_tests_properties(e2e_search PROPERTIES
    FIXTURES_REQUIRED firebird RESOURCE_LOCK firebird TIMEOUT 300
    ENVIRONMENT "QUOLLA_CLIENT=$<TARGET_FILE:QuollaMessenger>;QUOLLA_LAUNCHER=$<TARGET_FILE:QuollaMessengerAt>;QUOLLA_GRAB_WINDOW=$<TARGET_FILE:grab_window>;QUOLLA_FB_DIR=${QUOLLA_FB_DIR}")
