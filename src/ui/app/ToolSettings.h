#pragma once

#include "Message.h"
#include "ToolPaths.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The tool settings: interface language, adb and fastboot paths, and the check
// of what those paths resolve to. It edits the settings store directly and needs
// no model; every open instance shows the same stored values.
class ToolSettings : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto adbKey = "adbPath";
    static constexpr auto fastbootKey = "fastbootPath";
    static constexpr auto downloadAddress = "https://developer.android.com/tools/releases/platform-tools";

    // `bundled` says which tools this installation carries, so the texts name
    // the bundled copy only where there is one.
    explicit ToolSettings(QWidget *parent = nullptr) : ToolSettings(ToolPaths::bundled(), parent) {}
    explicit ToolSettings(ToolPaths::Bundled bundled, QWidget *parent = nullptr);

    // Runs "Check Paths" with the stored settings.
    void checkPaths();
    // The report of the last check as shown (empty before the first).
    QString report() const;

    // One line per tool, adb first: "<name>: <path found>" (shown as it is), or
    // the lookup's own message, shown translated, when the tool is not found.
    static QList<Message> check(const QString &adbSetting, const QString &fastbootSetting);

private:
    void makeControls();
    void lay();
    void connectControls();
    void retranslate();
    void syncFromStore();
    void choose(const char *key, const QString &title);
    static void store(const char *key, const QString &value);

    QLabel *m_languageLabel;
    QComboBox *m_language;
    QLabel *m_languageCaption;
    QLabel *m_toolsTitle;
    QLabel *m_toolsBody;
    QLineEdit *m_adb;
    QPushButton *m_chooseAdb;
    QLineEdit *m_fastboot;
    QPushButton *m_chooseFastboot;
    QPushButton *m_check;
    QLabel *m_report;
    QLabel *m_note;
    QLabel *m_link;
    QList<Message> m_result;
    ToolPaths::Bundled m_bundled;
    bool m_syncing = false;
};
