# Builds the Debian package and checks it with dpkg-deb: the same files as cmake --install,
# under /usr, with the autostart entry in /etc/xdg/autostart, programs that still carry their
# version section, and the libraries and Qt's translations it needs as dependencies.
#   cmake -DBUILD=dir -DWORK=dir -P check_package.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_layout.cmake)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${result}):\n${output}\n${errors}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
run(cpack --config ${BUILD}/CPackConfig.cmake -B ${WORK})
file(GLOB packages ${WORK}/quolla-messenger_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${WORK}, found: ${packages}")
endif()

run(dpkg-deb --field ${packages} Package Depends)
foreach(expected "Package: quolla-messenger" "libfbclient2" "libqt6widgets6" "libcurl" "libzip" "libelf"
        "qt6-translations-l10n")
    string(FIND "${output}" "${expected}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the package's fields lack ${expected}:\n${output}")
    endif()
endforeach()

run(dpkg-deb --contents ${packages})
if(output MATCHES "[^\n]*(/tests?/|/bench/|program_standin|grab_window)[^\n]*")
    message(FATAL_ERROR "the package holds a file that belongs to the build only: ${CMAKE_MATCH_0}")
endif()

set(root ${WORK}/root)
run(dpkg-deb --extract ${packages} ${root})
check_layout(ROOT ${root} PREFIX /usr AUTOSTART /etc/xdg/autostart SETTINGS /etc)
foreach(program QuollaMessenger.exe QuollaMessengerAt.exe)
    run(readelf --section-headers ${root}/usr/lib/quolla-messenger/${program})
    string(FIND "${output}" ".quolla.version" at)
    if(at LESS 0)
        message(FATAL_ERROR "${program} in the package lost its version section")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
