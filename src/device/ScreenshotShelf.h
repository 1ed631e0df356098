#pragma once

#include <QObject>

// The shelf of the most recent screenshots, owned by the model.
class ScreenshotShelf : public QObject
{
    Q_OBJECT
public:
    static constexpr int limit = 6;
    explicit ScreenshotShelf(QObject *parent = nullptr) : QObject(parent) {}
};
