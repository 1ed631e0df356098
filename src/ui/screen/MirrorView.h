#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class AppModel;
class MirrorSession;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The mirroring page: start and stop scrcpy for the selected device, with or
// without control and recording, and where scrcpy is found.
class MirrorView : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto pathKey = "scrcpyPath";
    // The installation guide of scrcpy for this platform.
#if defined(Q_OS_MACOS)
    static constexpr auto guideAddress = "https://github.com/Genymobile/scrcpy/blob/master/doc/macos.md";
#elif defined(Q_OS_WIN)
    static constexpr auto guideAddress = "https://github.com/Genymobile/scrcpy/blob/master/doc/windows.md";
#else
    static constexpr auto guideAddress = "https://github.com/Genymobile/scrcpy/blob/master/doc/linux.md";
#endif

    MirrorView(AppModel *model, MirrorSession *session, QWidget *parent = nullptr);

    // Asks for the scrcpy executable: the chosen file, or none when cancelled.
    using OpenPanel = std::function<std::optional<QString>()>;
    // Asks where to record: the MP4 file (".mp4" already added), or none.
    using RecordingPanel = std::function<std::optional<QString>()>;
    void setOpenPanel(OpenPanel panel) { m_openPanel = std::move(panel); }
    void setRecordingPanel(RecordingPanel panel) { m_recordingPanel = std::move(panel); }

    // The chosen recording file with ".mp4" added unless it ends so already.
    static QString recordingPath(const QString &chosen);
    // The session's English message as the page shows it, in the interface language.
    static QString displayMessage(const QString &message);

    QCheckBox *controlSwitch() const { return m_control; }
    QCheckBox *recordSwitch() const { return m_record; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QLineEdit *pathField() const { return m_path; }
    QPushButton *chooseButton() const { return m_choose; }
    QGroupBox *components() const { return m_components; }
    QLabel *messageLabel() const { return m_message; }

    void startMirroring();

private:
    void retranslate();
    void updateState();
    void choose();
    std::optional<QString> askForRecording();

    AppModel *m_model;
    MirrorSession *m_session;
    QLabel *m_icon;
    QLabel *m_heading;
    QLabel *m_explanation;
    QCheckBox *m_control;
    QCheckBox *m_record;
    QPushButton *m_start;
    QPushButton *m_stop;
    QProgressBar *m_progress;
    QGroupBox *m_components;
    QLineEdit *m_path;
    QPushButton *m_choose;
    QLabel *m_link;
    QLabel *m_message;
    OpenPanel m_openPanel;
    RecordingPanel m_recordingPanel;
};
