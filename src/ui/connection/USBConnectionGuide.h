#pragma once

#include <QGroupBox>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Per-brand instructions for turning on USB debugging: pick a brand, read its
// note, unfold its four steps.
class USBConnectionGuide : public QGroupBox
{
    Q_OBJECT
public:
    struct Guide {
        QString name;
        QString note;
        QStringList steps;  // exactly four
    };

    // The eight guides in table order.
    static const QList<Guide> &guides();
    // The guide named `brand`, else the first one.
    static const Guide &current(const QString &brand);

    explicit USBConnectionGuide(QWidget *parent = nullptr);

    const QString &brand() const { return m_brand; }
    void setBrand(const QString &brand);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QComboBox *brandPicker() const { return m_picker; }
    QPushButton *stepsButton() const { return m_toggle; }
    QLabel *noteLabel() const { return m_note; }
    // The step rows as shown: (number, text) per step.
    QList<std::pair<QString, QString>> shownSteps() const;

private:
    void retranslate();
    void refresh();

    QString m_brand = QStringLiteral("Generic Android");
    bool m_expanded = false;
    QLabel *m_heading;
    QLabel *m_brandLabel;
    QComboBox *m_picker;
    QPushButton *m_toggle;
    QLabel *m_note;
    QWidget *m_steps;
    QVBoxLayout *m_stepsLayout;
};
