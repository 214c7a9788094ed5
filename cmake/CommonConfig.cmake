# Warnings and definitions shared by every target of the project.
add_library(vellumo_common INTERFACE)
target_compile_features(vellumo_common INTERFACE cxx_std_20)
target_compile_options(vellumo_common INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(vellumo_common INTERFACE
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_FOREACH
    QT_USE_QSTRINGBUILDER)
