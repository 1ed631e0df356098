# The Backups page and the tray's backup menu.
nerav_add_test(tst_backupview SOURCES tst_backupview.cpp LIBS nerav_ui)
