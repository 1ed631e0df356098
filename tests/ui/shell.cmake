# The application shell: navigation, the risk sheet, settings, the log page,
# the output panel and shut-down.
nerav_add_test(tst_navigation SOURCES tst_navigation.cpp LIBS nerav_ui)
nerav_add_test(tst_risksheet SOURCES tst_risksheet.cpp LIBS nerav_ui)
nerav_add_test(tst_settings SOURCES tst_settings.cpp LIBS nerav_ui)
nerav_add_test(tst_logpage SOURCES tst_logpage.cpp LIBS nerav_ui)
nerav_add_test(tst_shell SOURCES tst_shell.cpp LIBS nerav_ui)
nerav_add_test(tst_icons SOURCES tst_icons.cpp LIBS nerav_ui)

# The application in a process of its own, which tst_shell ends with signals.
add_executable(app_host app_host.cpp)
target_link_libraries(app_host PRIVATE nerav_ui nerav_test_support)
add_dependencies(tst_shell app_host)
target_compile_definitions(tst_shell PRIVATE NERAV_APP_HOST_PATH="$<TARGET_FILE:app_host>")
