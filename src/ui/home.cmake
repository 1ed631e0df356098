# Extra sources of the home page, its metric cards, connection guides and shortcuts.
target_sources(nerav_ui PRIVATE
    BatteryCard.cpp BatteryCard.h
    CPUCard.cpp CPUCard.h
    CapacityCard.cpp CapacityCard.h
    CardText.cpp CardText.h
    DeviceIllustration.cpp DeviceIllustration.h
    HomeShortcuts.cpp HomeShortcuts.h
    HomeStyle.cpp HomeStyle.h
    MetricCard.cpp MetricCard.h
    ShortcutEditor.cpp ShortcutEditor.h
    ShortcutTile.cpp ShortcutTile.h
    USBConnectionGuide.cpp USBConnectionGuide.h
    UnauthorizedDeviceGuide.cpp UnauthorizedDeviceGuide.h
)
