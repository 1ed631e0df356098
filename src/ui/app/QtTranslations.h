#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QTranslator;

// Qt's own texts (the file choosers, standard buttons, text field menus) in the
// interface language: Qt's catalogue for it is installed on the application and
// replaced whenever the language changes. Our own texts keep their table (L()).
class QtTranslations : public QObject
{
    Q_OBJECT
public:
    explicit QtTranslations(QObject *parent = nullptr);
    ~QtTranslations() override;

    // Qt's catalogue of its own texts for `language` ("zh-Hans" gives
    // qtbase_zh_CN.qm in Qt's translations folder); empty for English, which
    // needs none.
    static QString catalogue(const QString &language);

private:
    void follow();

    std::unique_ptr<QTranslator> m_translator;
    QString m_language;
};
