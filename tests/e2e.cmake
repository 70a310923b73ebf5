# The real programs driven as a person would, through the accessibility bus on a desktop of the
# test's own (tests/e2e/desktop.py): Xvfb, a window manager, a tray, dunst.
# quolla_add_e2e(NAME SCRIPT [UPDATES]): UPDATES when the script needs the test FTP server too.
function(quolla_add_e2e name script)
    cmake_parse_arguments(E "UPDATES" "" "" ${ARGN})
    set(fixtures firebird)
    set(environment "QUOLLA_CLIENT=$<TARGET_FILE:QuollaMessenger>;QUOLLA_LAUNCHER=$<TARGET_FILE:QuollaMessengerAt>;QUOLLA_GRAB_WINDOW=$<TARGET_FILE:grab_window>;QUOLLA_FB_DIR=${QUOLLA_FB_DIR}")
    if(E_UPDATES)
        list(APPEND fixtures ftpserver)
        string(APPEND environment ";QUOLLA_UPDATE_SERVER=127.0.0.1:${QUOLLA_FTP_PORT};QUOLLA_UPDATE_FTP_ROOT=${QUOLLA_FTP_DIR}/root")
    endif()
    add_test(NAME ${name} COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/${script})
    set_tests_properties(${name} PROPERTIES
        FIXTURES_REQUIRED "${fixtures}" RESOURCE_LOCK "${fixtures}" TIMEOUT 300 ENVIRONMENT "${environment}")
endfunction()

# The main roads of both programs.
quolla_add_e2e(e2e_main_roads main_roads.py UPDATES)
# What an office meets on its first day: the launcher seen while it works, an update that cannot
# be installed told once, the location dialog with the server's own folder, the server kept, a
# colleague added while the client runs.
quolla_add_e2e(e2e_day_one day_one.py UPDATES)
# The client on a link that goes silent or refuses: the click, the send, the question, nothing lost.
quolla_add_e2e(e2e_silent_link silent_link.py)
# Both programs in Portuguese down to Qt's own texts, as a screen reader hears them: the standard
# buttons, the context menu, the header message heard once, the effect list known as "Efeito".
quolla_add_e2e(e2e_portuguese portuguese.py)
# Searching a conversation: Ctrl+F, Enter to older matches, Shift+Enter to newer ones, Esc.
quolla_add_e2e(e2e_search search.py)
