#pragma once

#include "HomeShortcuts.h"

#include <QAbstractButton>

class QLabel;

// One home shortcut: its symbol, title and subtitle on a rounded panel; pressing
// it leads to the shortcut's page.
class ShortcutTile : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ShortcutTile(const HomeShortcuts::Shortcut &shortcut, QWidget *parent = nullptr);

    const QString &pageId() const { return m_pageId; }
    QString titleText() const;
    QString subtitleText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_pageId;
    QLabel *m_title;
    QLabel *m_subtitle;
};
