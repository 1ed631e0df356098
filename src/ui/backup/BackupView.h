#pragma once

#include "BackupProfile.h"
#include "Message.h"

#include <QMap>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class AppModel;
class BackupManager;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The "Backups" page: edits one device's backup profile (a draft until saved),
// starts and cancels backups, and lists the history. Stored texts (the manager's
// message, a record's result, the feedback) are English and translated when
// drawn; device names, paths and details are shown as they are.
class BackupView : public QWidget
{
    Q_OBJECT
public:
    // The standard folders offered as switches: (title, device path).
    static const QList<std::pair<QString, QString>> &standardFolders();

    BackupView(AppModel *model, BackupManager *manager, QWidget *parent = nullptr);

    // Shows a snapshot folder in the file manager.
    using Reveal = std::function<void(const QString &path)>;
    void setReveal(Reveal reveal) { m_reveal = std::move(reveal); }

    const QString &deviceID() const { return m_deviceID; }
    const BackupProfile &draft() const { return m_draft; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpControls();
    void layOutConfiguration();
    void layOutProgress();
    void layOutPage();
    void connectControls();
    void followModelAndManager();

    QMap<QString, QString> options() const;
    const BackupProfile *storedProfile() const;
    void setDeviceID(const QString &serial);
    void load();
    std::optional<BackupProfile> save();
    void backUpNow();
    void chooseDestination();
    void setFeedback(const Message &text);

    QString customText() const;
    void customEdited();
    void standardToggled(int index, bool on);

    void rebuildPicker();
    void showDraft();
    void writeEditor();
    void updateSwitches();
    void updateDestination();
    void updateSchedule();
    void updateButtons();
    void updateLastSuccess();
    void updateProgress();
    void rebuildHistory();
    void retranslate();

    AppModel *m_model;
    BackupManager *m_manager;
    Reveal m_reveal;

    QString m_deviceID;
    BackupProfile m_draft;
    // Counts the drafts loaded, so an answer meant for one draft is not given to the next.
    quint64 m_drafts = 0;
    // The standard paths of the draft that the custom editor does not show,
    // fixed while the user types in it.
    QStringList m_standardBase;
    Message m_feedback;
    QSet<QUuid> m_expanded;
    bool m_writing = false;

    QLabel *m_intro;
    QGroupBox *m_config;
    QLabel *m_deviceLabel;
    QComboBox *m_device;
    QLabel *m_nameLabel;
    QLineEdit *m_name;
    QLabel *m_destination;
    QPushButton *m_choose;
    QList<QCheckBox *> m_standard;
    QLabel *m_customLabel;
    QPlainTextEdit *m_custom;
    QCheckBox *m_onUSB;
    QLabel *m_scheduleLabel;
    QComboBox *m_schedule;
    QLabel *m_automaticCaption;
    QLabel *m_snapshotCaption;
    QPushButton *m_save;
    QPushButton *m_backUp;
    QLabel *m_feedbackLabel;
    QLabel *m_lastSuccess;
    QGroupBox *m_progressGroup;
    QLabel *m_message;
    QProgressBar *m_progress;
    QLabel *m_count;
    QLabel *m_current;
    QPushButton *m_cancel;
    QLabel *m_historyHeading;
    QLabel *m_noHistory;
    QVBoxLayout *m_historyRows;
};
