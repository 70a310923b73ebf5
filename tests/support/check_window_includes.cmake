cmake_policy(VERSION 3.20)
# cmake -DROOT=dir -P check_window_includes.cmake
# The windows and dialogs of both programs reach the database only through their data module's
# operations: neither they nor any project header they include, however deep, includes the
# database layer's connection, transactions, queries or event listener.
set(forbidden platform/db/Connection.h platform/db/Transaction.h platform/db/Query.h
    platform/db/EventListener.h)
file(GLOB windows ${ROOT}/client/*F.h ${ROOT}/client/*F.cpp ${ROOT}/client/Splashf.*
     ${ROOT}/launcher/*F.h ${ROOT}/launcher/*F.cpp)
# The data module's own sources are no window.
list(FILTER windows EXCLUDE REGEX "/TabsF\\.(h|cpp)$")

function(check_includes origin file seen)
    file(STRINGS ${file} lines REGEX "^#include \"")
    foreach(line ${lines})
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
        if(included IN_LIST forbidden)
            message(FATAL_ERROR "${origin} includes ${included} (through ${file})")
        endif()
        if(EXISTS ${ROOT}/${included} AND NOT included IN_LIST seen)
            list(APPEND seen ${included})
            check_includes(${origin} ${ROOT}/${included} "${seen}")
        endif()
    endforeach()
endfunction()

foreach(window ${windows})
    check_includes(${window} ${window} "")
endforeach()
