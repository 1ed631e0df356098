# The saved wireless devices panel and the shell bookmarks panel.
nerav_add_test(tst_bookmarkpanels SOURCES tst_bookmarkpanels.cpp LIBS nerav_ui)
