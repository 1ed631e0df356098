#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QListView;
class QWidget;

// Shared looks of the home page, its cards, guides and the device controls: the
// text styles and the system colours (icons come from AppIcons).
namespace HomeStyle {

enum class Font { Headline, Subheadline, Caption, SmallCaption, Title2, Title3, LargeTitle };
QFont font(Font style, const QFont &base);
QFont monospaced(Font style);

// The colour of secondary text (hints, captions).
QColor secondary(const QWidget *widget);
void makeSecondary(QWidget *widget);
void setTextColor(QWidget *widget, const QColor &color);

// A hint: secondary colour, wrapped onto as many lines as it needs.
QLabel *hint(QWidget *parent = nullptr);

// A list that lies in a page: no frame or scroll bars of its own (the page
// scrolls), as tall as its rows, one row selected at a time, nothing edited.
void makePageList(QListView *view);

// Button, check box and group box texts mark shortcuts with "&": a text shown as
// written has its ampersands doubled.
QString noMnemonic(QString text);

// The accent colour of the widget's palette.
QColor accent(const QWidget *widget);

// The named system colours the pages use.
inline const QColor green = QColor(0x34, 0xC7, 0x59);
inline const QColor red = QColor(0xFF, 0x3B, 0x30);
inline const QColor orange = QColor(0xFF, 0x95, 0x00);
inline const QColor blue = QColor(0x00, 0x7A, 0xFF);
inline const QColor purple = QColor(0xAF, 0x52, 0xDE);

}
