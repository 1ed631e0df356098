#include "QtTranslations.h"

#include "Localized.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QtTranslations::QtTranslations(QObject *parent) : QObject(parent)
{
    followLanguage(this, [this] { follow(); });
}

QtTranslations::~QtTranslations()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

QString QtTranslations::catalogue(const QString &language)
{
    if (language == QLatin1String(AppLanguage::englishValue))
        return {};
    // Debian's qt6-translations-l10n and macOS's Qt both keep them in Qt's own
    // translations folder; the file dialog's texts are in the qtbase catalogue.
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        .filePath(QStringLiteral("qtbase_") + QLocale(language).name() + QStringLiteral(".qm"));
}

void QtTranslations::follow()
{
    const QString language = AppLanguage::identifier();
    if (language == m_language)
        return;
    m_language = language;
    // Removing and installing a catalogue each send the widgets a language
    // change, on which Qt's dialogs redraw their texts.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    const QString file = catalogue(language);
    if (file.isEmpty())
        return;
    auto translator = std::make_unique<QTranslator>();
    // A missing catalogue leaves Qt's texts in English, as before.
    if (translator->load(file) && QCoreApplication::installTranslator(translator.get()))
        m_translator = std::move(translator);
}
