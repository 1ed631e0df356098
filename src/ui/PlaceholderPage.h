#pragma once

#include <QWidget>

// Stands in for a page that is not built yet.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &pageId, QWidget *parent = nullptr);
};
