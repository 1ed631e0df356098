# The home page, metric cards, connection guides, wireless sheet, device controls
# and the server, audit and diagnostics panels.
nerav_add_test(tst_cards SOURCES tst_cards.cpp LIBS nerav_ui)
nerav_add_test(tst_home SOURCES tst_home.cpp LIBS nerav_ui)
nerav_add_test(tst_guides SOURCES tst_guides.cpp LIBS nerav_ui)
nerav_add_test(tst_wireless SOURCES tst_wireless.cpp LIBS nerav_ui)
nerav_add_test(tst_devicecontrols SOURCES tst_devicecontrols.cpp LIBS nerav_ui)
nerav_add_test(tst_panels SOURCES tst_panels.cpp LIBS nerav_ui)
