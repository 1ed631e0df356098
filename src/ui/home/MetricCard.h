#pragma once

#include "CardText.h"

#include <QColor>
#include <QWidget>

class QLabel;

// The ring of a metric card: a faint full track and an arc that starts at the top
// and grows clockwise, with the percentage in the centre.
class MetricRing : public QWidget
{
    Q_OBJECT
public:
    explicit MetricRing(QWidget *parent = nullptr);

    void set(double fraction, const QString &centre, const QColor &color);
    double fraction() const { return m_fraction; }
    QString centre() const { return m_centre; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
    QString m_centre;
    QColor m_color;
};

// The common shape of the metric cards: the ring and four lines of text on a
// rounded panel. Subclasses hand it the texts of their figure.
class MetricCard : public QWidget
{
    Q_OBJECT
public:
    explicit MetricCard(const QColor &color, QWidget *parent = nullptr);

    const CardText &text() const { return m_text; }
    QColor color() const { return m_color; }

protected:
    void display(const CardText &text);
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    CardText m_text;
    int m_iconSize = 0;  // of the icon shown, 0 before the first
    MetricRing *m_ring;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_primary;
    QLabel *m_detail;
    QLabel *m_caption;
};
