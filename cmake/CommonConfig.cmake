# Warnings and definitions shared by every target of the project.
add_library(vellumo_common INTERFACE)
target_compile_features(vellumo_common INTERFACE cxx_std_20)
# No fused multiply-add: page geometry must agree to the last bit on screen, in print and in reports.
target_compile_options(vellumo_common INTERFACE -Wall -Wextra -Wpedantic -ffp-contract=off)
target_compile_definitions(vellumo_common INTERFACE
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_FOREACH
    QT_USE_QSTRINGBUILDER)

# One static library per subsystem folder, from every .cpp/.h in it.
# Usage: vellumo_add_library(<folder> LIBS <public libs...>)
function(vellumo_add_library folder)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(NOT sources)
        return()
    endif()
    add_library(vellumo_${folder} STATIC ${sources})
    target_include_directories(vellumo_${folder} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(vellumo_${folder} PUBLIC ${ARG_LIBS} PRIVATE vellumo_common)
endfunction()
