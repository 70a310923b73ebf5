# Installation of the two programs: both executables in one program folder (they exchange
# files there), a desktop entry and an icon for each, the launcher's autostart entry, and the
# start command quolla-messenger. The program folder is the pristine copy: the start command
# runs the programs from a folder of the user's own, which it fills from this one, so that the
# launcher can update the client there (see launcher/quolla-messenger.in).
include(GNUInstallDirs)

set(QUOLLA_INSTALL_PROGRAM_DIR "lib/quolla-messenger" CACHE STRING
    "Program folder of both executables, relative to the installation prefix")
set(QUOLLA_AUTOSTART_FOLDER "" CACHE STRING
    "Absolute folder of the launcher's autostart entry (for one user: ~/.config/autostart); empty: xdg/autostart in the configuration folder of the prefix")

# Paths of the prefix actually installed to (cmake --install --prefix ..., or /usr in the
# package), worked out when installing.
set(quolla_install_paths "
    set(QUOLLA_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}/${QUOLLA_INSTALL_PROGRAM_DIR}\")
    set(QUOLLA_START_COMMAND \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quolla-messenger\")
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        set(quolla_sysconf /etc)
    else()
        set(quolla_sysconf \"\${CMAKE_INSTALL_PREFIX}/etc\")
    endif()
    set(QUOLLA_SETTINGS_TEMPLATE \"\${quolla_sysconf}/quolla-messenger/QuollaMessenger.ini\")
    set(QUOLLA_AUTOSTART_FOLDER \"${QUOLLA_AUTOSTART_FOLDER}\")
    if(NOT QUOLLA_AUTOSTART_FOLDER)
        set(QUOLLA_AUTOSTART_FOLDER \"\${quolla_sysconf}/xdg/autostart\")
    endif()
")

# The start command, written at installation time with the paths of the prefix.
set(quolla_start_command ${CMAKE_BINARY_DIR}/install/quolla-messenger)
install(CODE "${quolla_install_paths}
    configure_file(\"${PROJECT_SOURCE_DIR}/launcher/quolla-messenger.in\" \"${quolla_start_command}\" @ONLY)
")
install(PROGRAMS ${quolla_start_command} DESTINATION ${CMAKE_INSTALL_BINDIR})

# quolla_install_program(target DESKTOP template ICON svg [AUTOSTART])
function(quolla_install_program target)
    cmake_parse_arguments(P "AUTOSTART" "DESKTOP;ICON" "" ${ARGN})
    install(TARGETS ${target} RUNTIME DESTINATION ${QUOLLA_INSTALL_PROGRAM_DIR})
    install(FILES ${P_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

    get_filename_component(template ${P_DESKTOP} ABSOLUTE)
    get_filename_component(entry_name ${P_DESKTOP} NAME)
    set(entry ${CMAKE_CURRENT_BINARY_DIR}/install/${entry_name})
    install(CODE "${quolla_install_paths}
        configure_file(\"${template}\" \"${entry}\" @ONLY)
    ")
    install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    if(P_AUTOSTART)
        install(CODE "${quolla_install_paths}
            file(INSTALL DESTINATION \"\${QUOLLA_AUTOSTART_FOLDER}\" TYPE FILE FILES \"${entry}\")
        ")
    endif()
endfunction()
