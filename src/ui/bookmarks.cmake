# Saved wireless devices and shell bookmarks: their panels, the painted row list
# they share and the one-line plain-text widgets.
target_sources(nerav_ui PRIVATE
    PlainText.cpp PlainText.h
    RowActionList.cpp RowActionList.h
    ShellBookmarksPanel.cpp ShellBookmarksPanel.h
    WirelessBookmarksPanel.cpp WirelessBookmarksPanel.h
)
