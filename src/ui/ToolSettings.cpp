/*
 * Constructs a widget that sets nothing but its object name.
 */
#include "ToolSettings.h"

ToolSettings::ToolSettings(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolSettings"));
}
