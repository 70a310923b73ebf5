# Installation of the two programs: both executables in one program folder (they exchange
# files there and the launcher replaces the client in it, so users must be able to write it),
# a desktop entry and an icon for each, and the launcher's autostart entry.
include(GNUInstallDirs)

set(QUOLLA_INSTALL_PROGRAM_DIR "lib/quolla-messenger" CACHE STRING
    "Program folder of both executables, relative to the installation prefix")
set(QUOLLA_AUTOSTART_DIR "${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart" CACHE STRING
    "Folder of the launcher's autostart entry, relative to the prefix or absolute (for one user: ~/.config/autostart)")

# quolla_install_program(target DESKTOP template ICON svg [AUTOSTART])
# The desktop entry is written at installation time, so that it names the program folder of
# the prefix actually installed to (cmake --install --prefix ...).
function(quolla_install_program target)
    cmake_parse_arguments(P "AUTOSTART" "DESKTOP;ICON" "" ${ARGN})
    install(TARGETS ${target} RUNTIME DESTINATION ${QUOLLA_INSTALL_PROGRAM_DIR})
    get_filename_component(icon_name ${P_ICON} NAME_WE)
    install(FILES ${P_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

    get_filename_component(template ${P_DESKTOP} ABSOLUTE)
    get_filename_component(entry_name ${P_DESKTOP} NAME)
    set(entry ${CMAKE_CURRENT_BINARY_DIR}/install/${entry_name})
    install(CODE "
        set(QUOLLA_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}/${QUOLLA_INSTALL_PROGRAM_DIR}\")
        configure_file(\"${template}\" \"${entry}\" @ONLY)
    ")
    install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    if(P_AUTOSTART)
        install(FILES ${entry} DESTINATION ${QUOLLA_AUTOSTART_DIR})
    endif()
endfunction()
