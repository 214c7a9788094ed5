# Run by `cmake --install` after the desktop files are in place: rebuilds the MIME database, the
# desktop entries' MIME cache and the icon cache of the prefix's data folder, so the file manager
# opens projects with the program at once. A staged install (DESTDIR) leaves it to the package.
if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
endif()
set(data "${CMAKE_INSTALL_PREFIX}/share")
set(refreshes
    "update-mime-database|${data}/mime"
    "update-desktop-database|-q|${data}/applications"
    "gtk-update-icon-cache|-q|-t|-f|${data}/icons/hicolor")
foreach(refresh IN LISTS refreshes)
    string(REPLACE "|" ";" command "${refresh}")
    list(GET command 0 name)
    find_program(program_${name} ${name})
    if(NOT program_${name})
        message(WARNING "${name} not found: the desktop learns of the program only at its next cache rebuild")
        continue()
    endif()
    list(REMOVE_AT command 0)
    message(STATUS "Refreshing: ${name} ${command}")
    execute_process(COMMAND "${program_${name}}" ${command} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(WARNING "${name} failed (${status})")
    endif()
endforeach()
