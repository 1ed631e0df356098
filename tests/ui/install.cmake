# The Install Apps page and the installation check sheet.
nerav_add_test(tst_installpage SOURCES tst_installpage.cpp LIBS nerav_ui)
target_compile_definitions(tst_installpage PRIVATE NERAV_APK_FIXTURES="${PROJECT_SOURCE_DIR}/tests/apps/fixtures/apk")
