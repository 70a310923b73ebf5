# check_layout(ROOT dir PREFIX path AUTOSTART path SETTINGS path)
# Checks an installed tree under ROOT whose files name the installation prefix PREFIX: both
# programs in PREFIX/lib/quolla-messenger, the start command PREFIX/bin/quolla-messenger that
# runs them from there and seeds settings from SETTINGS/quolla-messenger, the desktop entries
# that call it, the icons, and the launcher's entry again in AUTOSTART.
function(check_layout)
    cmake_parse_arguments(L "" "ROOT;PREFIX;AUTOSTART;SETTINGS" "" ${ARGN})
    set(programs ${L_PREFIX}/lib/quolla-messenger)
    set(start ${L_PREFIX}/bin/quolla-messenger)
    foreach(file
            ${programs}/QuollaMessenger.exe
            ${programs}/QuollaMessengerAt.exe
            ${start}
            ${L_PREFIX}/share/applications/QuollaMessenger.desktop
            ${L_PREFIX}/share/applications/QuollaMessengerAt.desktop
            ${L_PREFIX}/share/icons/hicolor/scalable/apps/QuollaMessenger.svg
            ${L_PREFIX}/share/icons/hicolor/scalable/apps/QuollaMessengerAt.svg
            ${L_AUTOSTART}/QuollaMessengerAt.desktop)
        if(NOT EXISTS ${L_ROOT}/${file})
            message(FATAL_ERROR "not installed: ${file}")
        endif()
    endforeach()
    foreach(program ${programs}/QuollaMessenger.exe ${programs}/QuollaMessengerAt.exe ${start})
        execute_process(COMMAND test -x ${L_ROOT}/${program} RESULT_VARIABLE not_executable)
        if(not_executable)
            message(FATAL_ERROR "not executable: ${program}")
        endif()
    endforeach()

    file(STRINGS ${L_ROOT}/${start} lines)
    foreach(expected "installed='${programs}'"
            "settings_template='${L_SETTINGS}/quolla-messenger/QuollaMessenger.ini'")
        if(NOT expected IN_LIST lines)
            message(FATAL_ERROR "the start command lacks the line ${expected}")
        endif()
    endforeach()

    foreach(entry "QuollaMessenger:Exec=\"${start}\" --client" "QuollaMessengerAt:Exec=\"${start}\"")
        string(FIND "${entry}" ":" colon)
        string(SUBSTRING "${entry}" 0 ${colon} program)
        math(EXPR colon "${colon} + 1")
        string(SUBSTRING "${entry}" ${colon} -1 exec)
        file(STRINGS ${L_ROOT}/${L_PREFIX}/share/applications/${program}.desktop lines)
        foreach(expected "${exec}" "Icon=${program}")
            if(NOT expected IN_LIST lines)
                message(FATAL_ERROR "${program}.desktop lacks the line ${expected}")
            endif()
        endforeach()
    endforeach()

    file(READ ${L_ROOT}/${L_PREFIX}/share/applications/QuollaMessengerAt.desktop launcher_entry)
    file(READ ${L_ROOT}/${L_AUTOSTART}/QuollaMessengerAt.desktop autostart_entry)
    if(NOT launcher_entry STREQUAL autostart_entry)
        message(FATAL_ERROR "the autostart entry differs from the launcher's desktop entry")
    endif()
endfunction()
