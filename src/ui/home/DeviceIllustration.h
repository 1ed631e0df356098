#pragma once

#include <QWidget>

// The home page's device picture: a tinted rounded square with an outline of a
// phone, tablet, watch or speaker, chosen by a named symbol.
class DeviceIllustration : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceIllustration(QWidget *parent = nullptr);

    // "iphone", "ipad", "applewatch" or "hifispeaker.fill".
    void setSymbol(const QString &symbol);
    const QString &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol = QStringLiteral("iphone");
};
