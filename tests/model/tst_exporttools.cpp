/*
 * Runs the exports of the model and examines what ends up on disk: a folder of diagnostics, the
 * audit log as CSV and a PNG screenshot. The save panel is replaced by a callback that answers
 * with a path, with no path, or later, which lets a test decide what happens between the question
 * and the answer. The audit file is written as soon as the answer arrives, while diagnostics and
 * screenshots are operations that have to be waited for. Tests that need adb set its answers
 * before they make the model, and several destroy the model on purpose while an export is still
 * open.
 */
#include "ADBError.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "CommandAuditor.h"
#include "DiagnosticBundle.h"
#include "FakeAdb.h"
#include "FullDisk.h"
#include "ModelFixture.h"
#include "PNGBytes.h"
#include "TestSupport.h"
#include "ToolPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QTest>
#include <memory>

namespace {
// A file that cannot be opened gives a null string, which QCOMPARE treats as equal to an empty
// one. Where an empty file would matter, existence has to be checked separately.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Takes every thread of the global pool until released, so that work handed to
// the pool meanwhile waits.
class PoolBlock
{
public:
    // Starts as many tasks as the pool has threads. Each one reports in m_taken, waits at m_gate
    // and reports its end in m_done.
    PoolBlock() : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i) {
            QThreadPool::globalInstance()->start([this] {
                m_taken.release();
                m_gate.acquire();
                m_done.release();
            });
        }
    }
    // The tasks use this object's semaphores, so it must outlive them: the gate is opened if it
    // still is closed, then each task's end is awaited. This also frees the pool when a failed
    // check leaves the test early.
    ~PoolBlock()
    {
        release();
        m_done.acquire(m_count);
    }
    // False when not all threads could be taken within 10 seconds. The permits are used up by a
    // successful call, so a second one would wait in vain.
    bool taken() { return m_taken.tryAcquire(m_count, 10000); }
    void release()
    {
        // Called by the test and again by the destructor; the flag keeps the gate's permits to one
        // for each task. It is a plain bool and belongs to the thread that owns the object.
        if (!m_released)
            m_gate.release(m_count);
        m_released = true;
    }

private:
    // Fixed at construction, because starting, opening the gate and waiting for the end must all
    // use the same number.
    int m_count;
    bool m_released = false;
    QSemaphore m_taken;
    QSemaphore m_gate;
    QSemaphore m_done;
};

}

// Exports and diagnostics: the diagnostics folder, the audit log as CSV and the
// direct-save screenshot.
class ExportToolsTest : public QObject, public AdbFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // No model is made here: each test that needs one calls newModel() itself, often after
        // setting up adb, and some destroy it midway.
        setUpFixture();
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    void diagnosticsExport()
    {
        QTemporaryDir downloads;
        // Lives until the end of the test, because the report is compared with its port.
        const HeldServerPort serverPort;
        adb->on({"version"}).out(debianAdbVersion());
        adb->on({"devices", "-l"}).out("List of devices attached\nR58M123\tdevice usb:1\n");
        auto model = newModel();
        model->setDownloadsFolder(downloads.path());
        // The line break inside the argument makes one entry that takes two lines of CSV, which
        // tells a count of entries from a count of lines.
        model->auditor()->record({"shell", "echo a\nb"}, QStringLiteral("R58M123"), 0, QDateTime::currentDateTime(),
                                 QDateTime::currentDateTime());
        // Given out of order on purpose. device-state.txt lists API, Android, Serial: by character
        // code the P of API comes before the n of Android.
        model->setInfo({{"Serial", "R58M123"}, {"API", "34"}, {"Android", "14"}});
        QStringList revealed;
        model->setReveal([&revealed](const QString &path) { revealed << path; });

        model->exportDiagnostics();
        QVERIFY(idle(*model));
        // Run right after the first, so both exports can fall within the same second and need
        // different folder names.
        model->exportDiagnostics();
        QVERIFY(idle(*model));
        QCOMPARE(model->status(), QStringLiteral("Export Diagnostics: done"));

        // Sorting by name puts the first export first, since a name without a suffix comes before
        // the same name with one. The checks below, such as the count of 3 entries, are about that
        // first export.
        const QStringList folders = QDir(downloads.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(folders.size(), 2);  // never the same folder twice, also within one second
        QVERIFY(QRegularExpression(QStringLiteral("^Nerav-Diagnostics-\\d{8}-\\d{6}(-\\d+)?$")).match(folders.first()).hasMatch());
        const QDir folder(QDir(downloads.path()).filePath(folders.first()));
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
                 (QStringList{"backup-history.txt", "command-audit.csv", "device-state.txt", "diagnostics.txt"}));
        const QString report = readText(folder.filePath(QStringLiteral("diagnostics.txt")));
        QVERIFY(report.startsWith(QStringLiteral("# Nerav ADB Diagnostics\n")));
        QVERIFY(report.contains(QStringLiteral("\nADB version: 1.0.41\n")));
        QVERIFY(report.contains(QStringLiteral("\nADB executable: /usr/lib/android-sdk/platform-tools/adb\n")));
        // The port adb uses, from ANDROID_ADB_SERVER_PORT, in both lines.
        const QString portLines = QFileInfo(ToolPaths::lsof()).isExecutable()
            ? QStringLiteral("\nServer port: %1\nPort %1 listeners: ")
            : QStringLiteral("\nServer port: %1\nCould not run lsof to check port %1.\n");
        // The port stands twice in the expected text, and arg() replaces each %1 at once. On
        // failure the whole report is printed.
        QVERIFY2(report.contains(portLines.arg(serverPort.port())), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("\n## Command audit (")));
        // The count is the number of entries (one recorded here, then version and
        // devices), not of CSV lines (the first command spans two).
        QVERIFY(report.contains(QStringLiteral("## Command audit (3 entries)")));
        QCOMPARE(readText(folder.filePath(QStringLiteral("backup-history.txt"))), QStringLiteral("No backup history."));
        QCOMPARE(readText(folder.filePath(QStringLiteral("device-state.txt"))),
                 QStringLiteral("# Device state\n\nadb devices -l\nList of devices attached\nR58M123\tdevice usb:1\n\n"
                                "Selected device properties\nAPI: 34\nAndroid: 14\nSerial: R58M123"));
        QVERIFY(model->output().startsWith(QStringLiteral("Diagnostics exported to ") + downloads.path()));
        // The callback is installed but must not be called while the setting is off.
        QVERIFY(revealed.isEmpty());  // revealExports is off in this model
    }

    // The four files are written on a worker. While every worker is taken the
    // new folder stays empty and the operation waits; then the files are written
    // and the result is published on the GUI thread. The model may be gone by
    // then; a file that cannot be written fails the operation.
    void diagnosticsAreWrittenOnAWorker_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << "";
        QTest::newRow("the model goes") << "model goes";
        QTest::newRow("a file cannot be written") << "blocked";
    }

    void diagnosticsAreWrittenOnAWorker()
    {
        QFETCH(QString, meanwhile);
        QTemporaryDir downloads;
        adb->on({"version"}).out(debianAdbVersion());
        adb->on({"devices", "-l"}).out("List of devices attached\n");
        auto model = newModel();
        model->setDownloadsFolder(downloads.path());
        // Returns a marker text unless there is exactly one folder. Without it, a missing folder
        // would look the same as the empty folder the test expects.
        const auto folderFiles = [&] {
            const QStringList folders = QDir(downloads.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return folders.size() == 1 ? QDir(downloads.filePath(folders.first())).entryList(QDir::Files)
                                       : QStringList{QStringLiteral("no single folder")};
        };

        // The pool is filled before the export starts, so the writing has to queue. As the last
        // object declared here it is also destroyed first, which lets waiting work go on before
        // the model and the temporary folder go.
        PoolBlock block;
        QVERIFY(block.taken());
        model->exportDiagnostics();
        // The folder is made before the files are handed to the pool, so its appearance shows that
        // the export has come that far.
        QVERIFY(waitUntil([&] { return QDir(downloads.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1; }));
        QCOMPARE(folderFiles(), QStringList());
        QVERIFY(model->busy());
        QCOMPARE(model->status(), QStringLiteral("Export Diagnostics"));
        const QString folder =
            downloads.filePath(QDir(downloads.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).first());
        if (meanwhile == QLatin1String("model goes"))
            model.reset();
        // A directory with the name of the file makes opening it for writing fail. Unlike file
        // permissions, this also holds when the tests run as root.
        if (meanwhile == QLatin1String("blocked"))
            QVERIFY(QDir(folder).mkdir(QStringLiteral("device-state.txt")));
        block.release();

        if (model) {
            QVERIFY(idle(*model));
        } else {
            // There is no model left to ask whether it is idle, so the pool itself is awaited.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();  // the worker's end reaches a coroutine without a model
        }
        if (meanwhile == QLatin1String("blocked")) {
            QCOMPARE(model->status(), QStringLiteral("Export Diagnostics: failed"));
            QVERIFY(model->error().value_or(QString()).startsWith(
                QStringLiteral("Could not write ") + QDir(folder).filePath(QStringLiteral("device-state.txt"))));
            QCOMPARE(model->output(), QString());
            // backup-history.txt is absent because writing stops at the first failure and its turn
            // would have come after device-state.txt.
            QCOMPARE(folderFiles(), (QStringList{"command-audit.csv", "diagnostics.txt"}));  // those before it stay
            return;
        }
        // Checked for the destroyed model as well: an export that has reached the worker completes
        // all four files without it.
        QCOMPARE(folderFiles(), (QStringList{"backup-history.txt", "command-audit.csv", "device-state.txt", "diagnostics.txt"}));
        QVERIFY(readText(QDir(folder).filePath(QStringLiteral("diagnostics.txt"))).startsWith(
            QStringLiteral("# Nerav ADB Diagnostics\n")));
        if (model) {
            QCOMPARE(model->status(), QStringLiteral("Export Diagnostics: done"));
            QCOMPARE(model->output(), QStringLiteral("Diagnostics exported to ") + folder);
        }
    }

    void reportDefaults()
    {
        // Fields that are not set below keep their defaults, and the report has to name each gap
        // in words instead of leaving an empty section.
        DiagnosticBundle::ReportInput input;
        input.generatedAt = QDateTime::currentDateTime();
        // Just the header line, so the count in the report has to be 0 although the text is not
        // empty.
        input.audit = QStringLiteral("time,device,exit_code,duration_seconds,category,command");
        input.backupHistory = DiagnosticBundle::backupHistory({});
        const QString report = DiagnosticBundle::report(input);
        QVERIFY(report.contains(QStringLiteral("ADB version: Unavailable\nADB executable: Unavailable\n")));
        QVERIFY(report.contains(QStringLiteral("## Device status\nNo device information.\n")));
        QVERIFY(report.contains(QStringLiteral("## Recent output\nNo recent operation output.\n")));
        QVERIFY(report.contains(QStringLiteral("## Backup history\nNo backup history.\n")));
        QVERIFY(report.endsWith(QStringLiteral("## Command audit (0 entries)\ntime,device,exit_code,duration_seconds,category,command")));
        QCOMPARE(DiagnosticBundle::deviceState(QString(), {}),
                 QStringLiteral("# Device state\n\nadb devices -l\nNo output.\n\nSelected device properties\nNo properties loaded."));
    }

    void auditExport()
    {
        QTemporaryDir folder;
        auto model = newModel();
        const QString target = folder.filePath(QStringLiteral("audit.csv"));
        QString proposed;
        // This panel answers inside the call, so the export is complete when exportAuditLog()
        // returns and nothing has to be waited for.
        model->setSavePanel([&](const QString &, const QString &name, const AppModel::SaveAnswer &answer) {
            proposed = name;
            answer(target);
        });
        model->auditor()->record({"devices"}, QString(), 0, QDateTime::currentDateTime(), QDateTime::currentDateTime());
        model->setBusy(true);  // no gate: works while an operation runs
        model->exportAuditLog();
        QCOMPARE(proposed, QStringLiteral("Nerav-command-audit.csv"));
        // The export adds no entry of its own, so the log can be read again afterwards and still
        // equals the file.
        QCOMPARE(readText(target), model->auditor()->exportText());
        QCOMPARE(model->output(), QStringLiteral("Exported 1 audit entry to ") + target);
        // The second entry switches the message to its plural form, and the same target shows that
        // an existing file is replaced.
        model->auditor()->record({"devices"}, QString(), 0, QDateTime::currentDateTime(), QDateTime::currentDateTime());
        model->exportAuditLog();
        QCOMPARE(model->output(), QStringLiteral("Exported 2 audit entries to ") + target);

        model->setOutput(QStringLiteral("unchanged"));
        // The parent folders do not exist and are not created: the export sets an error and leaves
        // the output as it was.
        model->setSavePanel([&](const QString &, const QString &, const AppModel::SaveAnswer &answer) {
            answer(folder.filePath(QStringLiteral("missing/dir/audit.csv")));
        });
        model->exportAuditLog();
        QVERIFY(model->error().has_value());
        QCOMPARE(model->output(), QStringLiteral("unchanged"));

        // Cleared first, so that the check below shows that cancelling sets no error.
        model->setError(std::nullopt);
        // An answer without a path means that the user cancelled the panel.
        model->setSavePanel([](const QString &, const QString &, const AppModel::SaveAnswer &answer) { answer(std::nullopt); });
        model->exportAuditLog();
        QVERIFY(!model->error());
    }

    // The save panel stays open while a command finishes: the file holds the
    // entries the user saw when asking, and the message counts exactly those.
    // With the model gone meanwhile, nothing is touched.
    void auditExportWhileThePanelIsOpen_data()
    {
        QTest::addColumn<bool>("modelGoes");
        QTest::newRow("a command finishes") << false;
        QTest::newRow("the model goes") << true;
    }

    void auditExportWhileThePanelIsOpen()
    {
        QFETCH(bool, modelGoes);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("audit.csv"));
        adb->on({"devices"}).out("List of devices attached\n");
        auto model = newModel();
        AppModel::SaveAnswer pending;
        // Takes the answer by value, so it can be moved out and called after exportAuditLog() has
        // returned.
        model->setSavePanel([&](const QString &, const QString &, AppModel::SaveAnswer answer) {
            pending = std::move(answer);
        });
        // These entries come from commands the model really runs, not from record(), so a later
        // command adds to the log the same way.
        for (int i = 0; i < 3; ++i)
            runTask(model->text({"devices"}));
        // Taken before the panel opens: this is the text the file has to hold, whatever is logged
        // until the answer.
        const QString seen = model->auditor()->exportText();
        model->exportAuditLog();
        QVERIFY(pending);

        if (modelGoes) {
            model.reset();
            // The answer is called after its model is gone. It has to notice that and return
            // without creating the file.
            pending(target);
            QVERIFY(!QFile::exists(target));
            return;
        }
        // The fourth entry, logged while the panel is open. It has to appear in the log but not in
        // the file or the message.
        runTask(model->text({"devices"}));
        QCOMPARE(model->auditor()->entries().size(), 4);
        pending(target);
        const QString written = readText(target);
        QCOMPARE(written, seen);
        // The header and three entries make four lines with three breaks between them, so the text
        // does not end with a line break.
        QCOMPARE(written.count(u'\n'), 3);  // the header, then one line per entry
        QCOMPARE(model->output(), QStringLiteral("Exported 3 audit entries to ") + target);
    }

    // In Chinese the message is our template translated, with the count and the
    // chosen path put in as they are: a path never picks the sentence.
    void auditExportMessageKeepsThePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("entries");
        QTest::newRow("ends like a failed status") << "a: failed" << 3;
        QTest::newRow("ends like a done status, one entry") << "a: done" << 1;
        QTest::newRow("words of a template") << "notes to self.txt" << 2;
        QTest::newRow("to") << "a to b" << 2;
        QTest::newRow("percent placeholder") << "%1" << 2;
        QTest::newRow("brace placeholder") << "{0}" << 2;
        QTest::newRow("Chinese name") << "文件" << 2;
    }

    // Each file name resembles something that a search for patterns in the finished message could
    // mistake: a status ending, a template's words or a placeholder.
    void auditExportMessageKeepsThePath()
    {
        QFETCH(QString, name);
        QFETCH(int, entries);
        QTemporaryDir folder;
        const QString target = folder.filePath(name);
        auto model = newModel();
        model->setSavePanel([&](const QString &, const QString &, const AppModel::SaveAnswer &answer) { answer(target); });
        for (int i = 0; i < entries; ++i)
            model->auditor()->record({"devices"}, QString(), 0, QDateTime::currentDateTime(), QDateTime::currentDateTime());
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        model->exportAuditLog();
        // The singular and plural templates are separate keys, though both lead to the same
        // Chinese sentence, as the literal comparison below shows.
        const QString englishTemplate = entries == 1 ? QStringLiteral("Exported {0} audit entry to {1}")
                                                     : QStringLiteral("Exported {0} audit entries to {1}");
        QCOMPARE(model->output(), LFill(englishTemplate, {QString::number(entries), target}));
        // Compares with the written-out sentence, so a missing translation cannot pass by being
        // missing on both sides. The path is appended after arg() has run, so a file named %1 is
        // not taken for a placeholder.
        QCOMPARE(model->output(), QStringLiteral("已导出 %1 条审计记录至 ").arg(entries) + target);
        QVERIFY(QFile::exists(target));
    }

    // An export the disk did not take shows the system's reason and claims
    // nothing: no message of success, no file (empty or not) under a real name,
    // an earlier export of that name kept.
    void exportToAFullDisk_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("earlier");
        QTest::newRow("audit CSV") << "audit" << false;
        QTest::newRow("audit CSV over an earlier export") << "audit" << true;
        QTest::newRow("diagnostics") << "diagnostics" << false;
    }

    void exportToAFullDisk()
    {
        QFETCH(QString, what);
        QFETCH(bool, earlier);
        adb->on({"version"}).out(debianAdbVersion());
        adb->on({"devices", "-l"}).out("List of devices attached\n");
        FullDisk disk;
        // A setup that cannot provide a full disk fails the test here instead of letting it pass
        // without having tried one.
        QVERIFY(disk.kind() != FullDisk::Kind::Unusable);
        const QString target = QDir(disk.path()).filePath(QStringLiteral("audit.csv"));
        if (earlier) {
            // The block closes the file before the disk is filled, so the earlier export is
            // completely on disk by then.
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("earlier export\n") > 0);
        }
        auto model = newModel();
        model->setDownloadsFolder(disk.path());
        model->setSavePanel([&](const QString &, const QString &, const AppModel::SaveAnswer &answer) { answer(target); });
        model->auditor()->record({"devices"}, QString(), 0, QDateTime::currentDateTime(), QDateTime::currentDateTime());
        model->setOutput(QStringLiteral("before"));

        // Set inside the callback, so the test also fails if the callback did not run to its end.
        bool ended = false;
        QVERIFY(disk.whileFull([&] {
            if (what == QLatin1String("audit")) {
                model->exportAuditLog();
                ended = true;
            } else {
                model->exportDiagnostics();
                // The wait belongs inside the callback: diagnostics are written after
                // exportDiagnostics() has returned, and the disk must still be full then.
                ended = idle(*model);
            }
        }));
        QVERIFY(ended);
        QStringList files;
        // Subfolders and hidden files are searched too, so that a temporary file left behind is
        // found as well.
        for (QDirIterator it(disk.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files << QDir(disk.path()).relativeFilePath(it.next());
        if (what == QLatin1String("audit")) {
            QCOMPARE(model->error(), OptionalString(QStringLiteral("Could not write %1: %2").arg(target, disk.reason())));
            QCOMPARE(files, earlier ? QStringList{QStringLiteral("audit.csv")} : QStringList());
            if (earlier)
                QCOMPARE(readText(target), QStringLiteral("earlier export\n"));
        } else {
            QCOMPARE(model->status(), QStringLiteral("Export Diagnostics: failed"));
            const QStringList folders = QDir(disk.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            QCOMPARE(folders.size(), 1);
            // The error names diagnostics.txt because it is the first of the four to be written.
            // The folder made for it stays behind, empty.
            const QString report = QDir(disk.path()).filePath(folders.first() + QStringLiteral("/diagnostics.txt"));
            QCOMPARE(model->error(), OptionalString(QStringLiteral("Could not write %1: %2").arg(report, disk.reason())));
            QCOMPARE(files, QStringList());
        }
        QCOMPARE(model->output(), QStringLiteral("before"));
        // The model goes first, so that nothing it owns is still in use when the disk is released.
        model.reset();
        QVERIFY(disk.release());
    }

    void screenshot_data()
    {
        QTest::addColumn<QByteArray>("capture");
        QTest::addColumn<bool>("saved");
        QTest::newRow("png") << PNGBytes::rgb() << true;
        // The 16 bytes are the 8-byte signature, a 4-byte length and the name IHDR, with the
        // chunk's data missing. A correct start is not enough to be accepted. The length is passed
        // explicitly because the text contains zero bytes, where the constructor would otherwise
        // stop.
        QTest::newRow("png cut after its header") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false;
        // A successful exit status does not make the bytes an image, so the content has to be
        // checked.
        QTest::newRow("error text with status 0") << QByteArray("screencap: no display\n") << false;
    }

    void screenshot()
    {
        QFETCH(QByteArray, capture);
        QFETCH(bool, saved);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("shot.png"));
        // exec-out hands over the bytes without a terminal in between, which could change line
        // endings and damage the image.
        adb->on({"-s", "R58M123", "exec-out", "screencap", "-p"}).outBytes(capture);
        auto model = newModel();
        model->setDevices({Device{"R58M123", "device", "P", "USB"}});
        model->setSelected(QStringLiteral("R58M123"));
        QString proposed;
        model->setSavePanel([&](const QString &, const QString &name, const AppModel::SaveAnswer &answer) {
            proposed = name;
            answer(target);
        });
        model->screenshot();
        QVERIFY(idle(*model));
        // Checked in the failing rows too: the panel is asked for a path even when the capture
        // turns out to be no image.
        QVERIFY(QRegularExpression(QStringLiteral("^Nerav-\\d+\\.png$")).match(proposed).hasMatch());
        // A refused capture leaves no file at the chosen path, not even an empty one.
        QCOMPARE(QFile::exists(target), saved);
        if (saved) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file holds the device's bytes unchanged; the image is not decoded and encoded
            // again.
            QCOMPARE(file.readAll(), capture);
            QCOMPARE(model->status(), QStringLiteral("Save Screenshot: done"));
        } else {
            QCOMPARE(model->error(), OptionalString(QStringLiteral("The device did not return a valid PNG screenshot.")));
        }
        QVERIFY(model->auditor()->entries().isEmpty());  // raw reads are not audited
    }

};

// Needs no display: this main creates a QCoreApplication, which is enough for the event loop that
// the waiting relies on.
QTEST_GUILESS_MAIN(ExportToolsTest)
#include "tst_exporttools.moc"
