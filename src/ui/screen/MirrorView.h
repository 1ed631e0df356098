#pragma once

#include "ToolPaths.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class AppModel;
class MirrorSession;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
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
    static constexpr auto proposedRecording = "Nerav-recording.mp4";

    // `scrcpyBundled`: whether this installation carries its own scrcpy, which
    // the path field's hint then names.
    MirrorView(AppModel *model, MirrorSession *session, QWidget *parent = nullptr)
        : MirrorView(model, session, ToolPaths::bundled().scrcpy, parent)
    {
    }
    MirrorView(AppModel *model, MirrorSession *session, bool scrcpyBundled, QWidget *parent = nullptr);

    // The chosen recording file with ".mp4" added unless it ends so already.
    static QString recordingPath(const QString &chosen);
    // The refusal shown when the device asked about is no longer selected and ready.
    static QString deviceChangedMessage();

    QCheckBox *controlSwitch() const { return m_control; }
    QCheckBox *recordSwitch() const { return m_record; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QLineEdit *pathField() const { return m_path; }
    QPushButton *chooseButton() const { return m_choose; }
    QGroupBox *components() const { return m_components; }
    QLabel *messageLabel() const { return m_message; }
    // The open question about replacing a recording file, or null.
    QMessageBox *replaceQuestion() const { return m_replaceQuestion; }

    void startMirroring();

private:
    void buildControls();
    void buildGuideLink();
    void buildMessage();
    void layOut();
    void connectControls();
    void retranslate();
    void updateState();
    void choose();
    void askForRecording(const QString &serial, const QString &folder, const QString &name);
    void recordingChosen(const QString &serial, const QString &chosen);
    void launch(const QString &serial, const std::optional<QString> &recording);

    // The answers of the chooser and the question come later: by then the model
    // (and its session) may be gone.
    QPointer<AppModel> m_model;
    QPointer<MirrorSession> m_session;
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
    QPointer<QMessageBox> m_replaceQuestion;
    bool m_scrcpyBundled;
};
