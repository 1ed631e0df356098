# The Install Apps page: the page, its options, multi-file install and offline
# analysis panels (the check sheet and the APK picker are listed above).
target_sources(nerav_ui PRIVATE
    APKInstallationView.cpp APKInstallationView.h
    InstallOptionsPanel.cpp InstallOptionsPanel.h
    MultiAPKInstallPanel.cpp MultiAPKInstallPanel.h
    OfflineAPKAnalysisView.cpp OfflineAPKAnalysisView.h
)
