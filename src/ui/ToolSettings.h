#pragma once

#include <QWidget>

// The tool settings: interface language, adb and fastboot paths, and the check
// of what those paths resolve to.
class ToolSettings : public QWidget
{
    Q_OBJECT
public:
    explicit ToolSettings(QWidget *parent = nullptr);
};
