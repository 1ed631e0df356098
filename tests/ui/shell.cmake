# The application shell: navigation, the risk sheet, settings, the log page,
# the output panel and shut-down.
nerav_add_test(tst_navigation SOURCES tst_navigation.cpp LIBS nerav_ui)
nerav_add_test(tst_risksheet SOURCES tst_risksheet.cpp LIBS nerav_ui)
nerav_add_test(tst_settings SOURCES tst_settings.cpp LIBS nerav_ui)
nerav_add_test(tst_logpage SOURCES tst_logpage.cpp LIBS nerav_ui)
nerav_add_test(tst_shell SOURCES tst_shell.cpp LIBS nerav_ui)
nerav_add_test(tst_icons SOURCES tst_icons.cpp LIBS nerav_ui)
