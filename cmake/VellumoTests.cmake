# Every tests/<folder>/tst_*.cpp becomes one Qt Test executable and one CTest test.
# Tests run offscreen with a short timeout, so a dialog waiting for a human fails fast.
# LAUNCHER: a command line the tests run under (for example a private session bus).
function(vellumo_add_tests folder)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;LAUNCHER" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 60)
    endif()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    foreach(source IN LISTS sources)
        get_filename_component(name "${source}" NAME_WE)
        set(target "${folder}_${name}")
        add_executable(${target} "${source}")
        target_link_libraries(${target} PRIVATE vellumo_common Qt6::Test ${ARG_LIBS})
        target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
        # Each test gets an application folder of its own (<name>/bin/<exe>), so a test may
        # write <name>/share/info.json without touching the others.
        set_target_properties(${target} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${name}/bin")
        add_test(NAME ${folder}/${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${target}>)
        set_tests_properties(${folder}/${name} PROPERTIES
            TIMEOUT ${ARG_TIMEOUT}
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
    endforeach()
endfunction()
