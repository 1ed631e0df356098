/*
 * Edits the interface language and the adb and fastboot paths, and checks which executables the
 * stored paths lead to. A path edit goes through store(), which saves it and emits the shared
 * echo; each open view, the writing one included, then rereads the settings in syncFromStore().
 * While that refills the controls, m_syncing keeps their change signals from writing back. A
 * language change comes round through retranslate(), which ends in the same sync, so the settings
 * store decides what the controls show.
 */
#include "ToolSettings.h"

#include "ADBEngine.h"
#include "ADBError.h"
#include "AppSettings.h"
#include "FileChoosers.h"
#include "Localized.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Tells every open ToolSettings that a path setting was written, so the settings
// window and the settings page never show (and later write back) a stale path.
class ToolSettingsEcho : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Carries neither key nor value: a receiver rereads the language and both paths from the
    // store, so the new value has to be in the store before this is emitted.
    void changed();
};

namespace {

// The note under the path check: what fastboot is for and where mirroring finds scrcpy.
QString note(bool scrcpyBundled)
{
#if defined(Q_OS_MACOS)
    if (scrcpyBundled)
        return QStringLiteral("Fastboot path configuration is available; firmware flashing is not supported. Screen "
                              "mirroring uses bundled scrcpy by default. Requires macOS 13 or later.");
    return QStringLiteral("Fastboot path configuration is available; firmware flashing is not supported. Screen "
                          "mirroring looks for scrcpy in the Android SDK folder, then the folders of PATH. Requires "
                          "macOS 13 or later.");
#else
    // Returns the English text, which retranslate() passes through L(); a changed wording
    // therefore needs its translation entry changed too.
    if (scrcpyBundled)
        return QStringLiteral("Fastboot path configuration is available; firmware flashing is not supported. Screen "
                              "mirroring uses bundled scrcpy by default.");
    // The folders of ToolPaths::defaultSearchFolders(), then PATH, as ADBEngine::resolve tries them.
    return QStringLiteral("Fastboot path configuration is available; firmware flashing is not supported. Screen "
                          "mirroring looks for scrcpy in the Android SDK folder, then /usr/local/bin, then the folders "
                          "of PATH.");
#endif
}

// One instance for the whole process, created on first use, so that views which know nothing of
// each other meet at the same sender. A view's connection ends when the view is destroyed.
ToolSettingsEcho *echo()
{
    static ToolSettingsEcho instance;
    return &instance;
}

// A key that was never written gives an empty string, the same as a cleared field.
QString storedText(const char *key)
{
    return AppSettings::store().value(QLatin1String(key)).toString();
}

// Works on a copy, so the widget's font changes only once the result is set on it. A 10 point font
// with factor 1.35 becomes 13.5 points. Without the bold argument the weight is set back to
// normal, even if the given font was bold.
QFont scaled(QFont font, qreal factor, bool bold = false)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

} // namespace

ToolSettings::ToolSettings(ToolPaths::Bundled bundled, QWidget *parent)
    : QWidget(parent),
      m_languageLabel(new QLabel),
      m_language(new QComboBox),
      m_languageCaption(new QLabel),
      m_toolsTitle(new QLabel),
      m_toolsBody(new QLabel),
      m_adb(new QLineEdit),
      m_chooseAdb(new QPushButton),
      m_fastboot(new QLineEdit),
      m_chooseFastboot(new QPushButton),
      m_check(new QPushButton),
      m_report(new QLabel),
      m_note(new QLabel),
      m_link(new QLabel),
      m_bundled(bundled)
{
    // The order matters. Adding the first item to a combo box moves its index from -1 to 0 and
    // emits currentIndexChanged; were the controls connected before they are filled, merely
    // opening this view would store the system language as the user's choice.
    makeControls();
    lay();
    connectControls();
    followLanguage(this, [this] { retranslate(); });
}

void ToolSettings::makeControls()
{
    setObjectName(QStringLiteral("toolSettings"));

    // Each item carries its setting value as data, which syncFromStore() searches for and the
    // change handler stores. The system entry must stay at index 0, because retranslate() sets its
    // text by that index.
    m_language->setObjectName(QStringLiteral("languagePicker"));
    // The two language names are shown as written in every interface language.
    m_language->addItem(QString(), QLatin1String(AppLanguage::systemValue));
    m_language->addItem(QStringLiteral("简体中文"), QLatin1String(AppLanguage::chineseValue));
    m_language->addItem(QStringLiteral("English"), QLatin1String(AppLanguage::englishValue));
    m_languageLabel->setBuddy(m_language);

    m_languageCaption->setFont(scaled(m_languageCaption->font(), 0.85));
    m_languageCaption->setEnabled(false);
    m_toolsTitle->setFont(scaled(m_toolsTitle->font(), 1.35, true));
    m_toolsBody->setWordWrap(true);

    m_adb->setObjectName(QStringLiteral("adbPath"));
    m_adb->setClearButtonEnabled(true);
    m_chooseAdb->setObjectName(QStringLiteral("chooseAdb"));
    m_fastboot->setObjectName(QStringLiteral("fastbootPath"));
    m_fastboot->setClearButtonEnabled(true);
    m_chooseFastboot->setObjectName(QStringLiteral("chooseFastboot"));
    m_check->setObjectName(QStringLiteral("checkPaths"));

    // Found paths and lookup messages name outside files: never rich text.
    m_report->setObjectName(QStringLiteral("pathReport"));
    m_report->setTextFormat(Qt::PlainText);
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_report->setWordWrap(true);
    m_report->setFont(scaled(m_report->font(), 0.85));

    m_toolsBody->setObjectName(QStringLiteral("toolsBody"));
    m_note->setObjectName(QStringLiteral("toolsNote"));
    m_note->setWordWrap(true);
    m_note->setEnabled(false);
    m_link->setObjectName(QStringLiteral("downloadLink"));
    m_link->setTextFormat(Qt::RichText);
    // The label opens the link in the system's browser by itself, so no handler for linkActivated
    // is needed.
    m_link->setOpenExternalLinks(true);
    m_link->setTextInteractionFlags(Qt::TextBrowserInteraction);
}

// Top to bottom, 16 points apart: language, divider, platform tools, the check,
// its report, the note and the download link.
void ToolSettings::lay()
{
    auto *languageRow = new QHBoxLayout;
    languageRow->addWidget(m_languageLabel);
    languageRow->addWidget(m_language);
    languageRow->addStretch();
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto *adbRow = new QHBoxLayout;
    // The stretch factor gives the spare width to the path field, while the button keeps its own
    // size; the fastboot row does the same.
    adbRow->addWidget(m_adb, 1);
    adbRow->addWidget(m_chooseAdb);
    auto *fastbootRow = new QHBoxLayout;
    fastbootRow->addWidget(m_fastboot, 1);
    fastbootRow->addWidget(m_chooseFastboot);
    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(m_check);
    checkRow->addStretch();

    // Installing the layout on this widget also makes it the parent of the controls, which were
    // created without one.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addLayout(languageRow);
    layout->addWidget(m_languageCaption);
    layout->addWidget(divider);
    layout->addWidget(m_toolsTitle);
    layout->addWidget(m_toolsBody);
    layout->addLayout(adbRow);
    layout->addLayout(fastbootRow);
    layout->addLayout(checkRow);
    layout->addWidget(m_report);
    layout->addWidget(m_note);
    layout->addWidget(m_link);
}

void ToolSettings::connectControls()
{
    // An index of -1 means that nothing is selected; it has no item data, and storing it would
    // write an empty language.
    connect(m_language, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_syncing || index < 0)
            return;
        // Every open window follows the notifier and redraws at once.
        AppLanguage::setSetting(m_language->itemData(index).toString());
    });
    // Each keystroke is stored, so the setting passes through unfinished paths: typing "/opt"
    // writes "/", "/o", "/op" and "/opt". The clear button ends here too and stores an empty
    // string, which stands for the automatic lookup.
    connect(m_adb, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_syncing)
            store(adbKey, text);
    });
    connect(m_fastboot, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_syncing)
            store(fastbootKey, text);
    });
    // The title is translated at the click, not when connecting, so it follows a language changed
    // in between.
    connect(m_chooseAdb, &QPushButton::clicked, this, [this] { choose(adbKey, L(QStringLiteral("ADB path (optional)"))); });
    connect(m_chooseFastboot, &QPushButton::clicked, this,
            [this] { choose(fastbootKey, L(QStringLiteral("Fastboot path (optional)"))); });
    connect(m_check, &QPushButton::clicked, this, &ToolSettings::checkPaths);
    connect(echo(), &ToolSettingsEcho::changed, this, &ToolSettings::syncFromStore);
}

void ToolSettings::retranslate()
{
    m_languageLabel->setText(L(QStringLiteral("Language")));
    m_language->setItemText(0, L(QStringLiteral("System Default")));
    m_languageCaption->setText(L(QStringLiteral("Changes apply immediately.")));
    m_toolsTitle->setText(L(QStringLiteral("Platform Tools")));
    if (m_bundled.platformTools)
        m_toolsBody->setText(L(QStringLiteral("ADB is bundled. Leave the path blank to use it, or select another adb "
                                              "executable. Changes take effect on the next operation.")));
    else
#if defined(Q_OS_MACOS)
        m_toolsBody->setText(L(QStringLiteral("Leave the path blank to look for adb in the Android SDK folder, then "
                                              "the folders of PATH, or select an adb executable. Changes take effect "
                                              "on the next operation.")));
#else
        // The folders of ToolPaths::defaultSearchFolders(), then PATH, as ADBEngine::resolve tries them.
        m_toolsBody->setText(L(QStringLiteral("Leave the path blank to look for adb in the Android SDK folder, then "
                                              "/usr/local/bin, then the folders of PATH, or select an adb executable. "
                                              "Changes take effect on the next operation.")));
#endif
    m_adb->setPlaceholderText(L(QStringLiteral("ADB path (optional)")));
    m_fastboot->setPlaceholderText(L(QStringLiteral("Fastboot path (optional)")));
    m_chooseAdb->setText(L(QStringLiteral("Choose…")));
    m_chooseFastboot->setText(L(QStringLiteral("Choose…")));
    m_check->setText(L(QStringLiteral("Check Paths")));
    // The kept result of the last check is put into words again; the lookup itself is not
    // repeated, so a language change never alters which paths are reported.
    m_report->setText(report());
    m_note->setText(L(note(m_bundled.scrcpy)));
    // The label is rich text, so the translated words are escaped: an ampersand or angle bracket
    // in them would otherwise be read as markup.
    m_link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                        .arg(QLatin1String(downloadAddress),
                             L(QStringLiteral("Download Google SDK Platform Tools")).toHtmlEscaped()));
    // A language change is not announced through echo(), so the picker of another open view is
    // brought up to date here.
    syncFromStore();
}

void ToolSettings::syncFromStore()
{
    // setCurrentIndex() and setText() emit their change signals before they return. Without the
    // flag, filling the adb field from the store would call store() again, which would echo to the
    // views while this one is still half refilled.
    m_syncing = true;
    const QString language =
        AppSettings::store().value(QLatin1String(AppLanguage::settingKey), QLatin1String(AppLanguage::systemValue)).toString();
    // A missing setting selects the system entry. A stored value that no item carries makes
    // findData() return -1 and leaves the picker without a selection; the flag keeps that from
    // being written back.
    m_language->setCurrentIndex(m_language->findData(language));
    // Only a differing text is replaced, so the field being typed in keeps its cursor.
    const QString adb = storedText(adbKey);
    if (m_adb->text() != adb)
        m_adb->setText(adb);
    const QString fastboot = storedText(fastbootKey);
    if (m_fastboot->text() != fastboot)
        m_fastboot->setText(fastboot);
    m_syncing = false;
}

// Uses only the shared settings and the echo, nothing of a particular view, so the file chooser's
// callback can call it after its view is gone. The value is set before the signal because the
// receivers read it back at once. In the view being typed in, they find the same text and leave
// the field alone.
void ToolSettings::store(const char *key, const QString &value)
{
    AppSettings::store().setValue(QLatin1String(key), value);
    AppSettings::save(AppSettings::store());
    Q_EMIT echo()->changed();
}

// The chosen file becomes the setting, stored and echoed to every open view,
// also when this one has gone meanwhile.
void ToolSettings::choose(const char *key, const QString &title)
{
    FileChoosers::Request request;
    request.kind = FileChoosers::Kind::OpenFile;
    request.title = title;
    // Trimmed only to find the starting folder; the stored setting stays as typed.
    // "/opt/tools/adb" opens the chooser in "/opt/tools", and a blank setting leaves the request's
    // folder at its default.
    const QString current = storedText(key).trimmed();
    if (!current.isEmpty())
        request.folder = QFileInfo(current).absolutePath();
    // The callback captures the key as a bare pointer and not the view, so the key must be a
    // constant that outlives the chooser. An empty answer leaves the setting as it was.
    FileChoosers::ask(request, this, [key](const QStringList &paths) {
        if (!paths.isEmpty() && !paths.first().isEmpty())
            store(key, paths.first());
    });
}

// Each tool has its own try block, so a failed lookup of adb does not keep fastboot from being
// reported. The result has two entries, adb first: for example "adb: /usr/local/bin/adb" followed
// by the error's text for fastboot. Exceptions of other types pass through to the caller.
QList<Message> ToolSettings::check(const QString &adbSetting, const QString &fastbootSetting)
{
    QList<Message> lines;
    for (const auto &[name, setting] : {std::pair{QStringLiteral("adb"), adbSetting},
                                        std::pair{QStringLiteral("fastboot"), fastbootSetting}}) {
        try {
            lines.append(Message::outside(name + QStringLiteral(": ") + ADBEngine::resolve(name, setting)));
        } catch (const ADBError &error) {
            lines.append(error.text());
        }
    }
    return lines;
}

void ToolSettings::checkPaths()
{
    // Reads the store and not the fields; both agree, since each edit is stored as it is made. The
    // messages are kept so that retranslate() can show them again later.
    m_result = check(storedText(adbKey), storedText(fastbootKey));
    m_report->setText(report());
}

// Gives one line per message. Before the first check the list is empty, and so is the label.
QString ToolSettings::report() const
{
    QStringList lines;
    for (const Message &line : m_result)
        lines << line.shown();
    return lines.join(u'\n');
}

#include "ToolSettings.moc"
