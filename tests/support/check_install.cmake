# Installs the build into a fresh prefix and checks what a workstation receives: both programs
# in one program folder, a desktop entry and an icon for each, and the launcher's autostart
# entry, whose entries start the programs in that folder.
#   cmake -DBUILD=dir -DPREFIX=dir -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(programs ${PREFIX}/lib/quolla-messenger)
foreach(file
        lib/quolla-messenger/QuollaMessenger.exe
        lib/quolla-messenger/QuollaMessengerAt.exe
        share/applications/QuollaMessenger.desktop
        share/applications/QuollaMessengerAt.desktop
        share/icons/hicolor/scalable/apps/QuollaMessenger.svg
        share/icons/hicolor/scalable/apps/QuollaMessengerAt.svg
        etc/xdg/autostart/QuollaMessengerAt.desktop)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

foreach(entry applications/QuollaMessenger.desktop:QuollaMessenger applications/QuollaMessengerAt.desktop:QuollaMessengerAt)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 path)
    list(GET parts 1 program)
    file(STRINGS ${PREFIX}/share/${path} lines)
    foreach(expected "Exec=\"${programs}/${program}.exe\"" "Path=${programs}" "Icon=${program}")
        if(NOT expected IN_LIST lines)
            message(FATAL_ERROR "${path} lacks the line ${expected}")
        endif()
    endforeach()
endforeach()

file(READ ${PREFIX}/share/applications/QuollaMessengerAt.desktop launcher_entry)
file(READ ${PREFIX}/etc/xdg/autostart/QuollaMessengerAt.desktop autostart_entry)
if(NOT launcher_entry STREQUAL autostart_entry)
    message(FATAL_ERROR "the autostart entry differs from the launcher's desktop entry")
endif()
file(REMOVE_RECURSE ${PREFIX})
