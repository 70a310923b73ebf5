# Installs the build into a fresh prefix and checks what a workstation receives: both programs
# in one program folder, the start command that runs them from the user's own folder, a
# desktop entry and an icon for each program, and the launcher's autostart entry.
#   cmake -DBUILD=dir -DPREFIX=dir -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_layout.cmake)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
check_layout(PREFIX ${PREFIX} AUTOSTART ${PREFIX}/etc/xdg/autostart SETTINGS ${PREFIX}/etc)
file(REMOVE_RECURSE ${PREFIX})
