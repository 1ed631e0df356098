#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

// Outside text (names, addresses, aliases, commands) on one line, shown as it is.
namespace PlainText {

// The text with every line break shown as a blank, for a one-line place.
QString oneLine(const QString &text);

// A tooltip that shows the text literally: QToolTip takes text that looks like
// markup ("<b>") for rich text, so the text goes escaped inside rich text.
QString toolTip(const QString &text);

}

// A one-line plain-text label that elides its text to the width it is given and
// never asks for more width because of it. The full text is its tooltip and its
// accessible name.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_full;
};

// A button whose label is outside text on one line: leading-aligned, elided to
// the width it is given, no mnemonic. The accessible name is the full text.
class ElidedButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ElidedButton(const QString &text, QWidget *parent = nullptr);

    const QString &fullText() const { return m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_full;
};
