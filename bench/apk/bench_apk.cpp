// APKParser::inspect against `aapt dump badging` on the same files, side by side
// in one run: medians, their ratio, the share of pure parsing (bytes already in
// memory) and the longest stall of the calling thread's event loop. Then the
// installation check and the offline analysis through the model on the stand-in
// adb (answering at once), alternating with their baselines, on the small
// fixture, a copy of framework-res.apk with a signature file, and a copy of the
// fixture whose listing is just under 8 MiB.
//   bench_apk [rounds] [apk...]
#include "BenchFigures.h"
#include "StallProbe.h"
#include "APKParser.h"
#include "ADBEngine.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "AppInstallation.h"
#include "APKCompanion.h"
#include "TextParsing.h"
#include "FakeAdb.h"
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Every "{apk}" within the arguments is replaced by the path, so callers can put the archive where
// unzip expects it. A failed start or a timeout shows only as empty or short output.
QByteArray unzip(const QString &apk, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/unzip"), QStringList(arguments).replaceInStrings("{apk}", apk));
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}


// Each round runs inspect, aapt, the lone engine call and the in-memory parse one after another,
// so a change in machine load weighs on all four. An empty aapt path leaves out that step and its
// printed lines.
void measure(const QString &apk, int rounds, const QString &aapt)
{
    const QStringList languages{QStringLiteral("zh-Hans-CN"), QStringLiteral("en-US")};
    std::vector<double> inspectTimes, aaptTimes, parseTimes;
    double stall = 0;
    double engineStall = 0;
    QString label;

    // The three inputs are extracted once, ahead of the rounds, so the parsing figure holds no
    // process start or archive read.
    const QByteArray manifest = unzip(apk, {"-p", "{apk}", "AndroidManifest.xml"});
    const QByteArray listing = unzip(apk, {"-Z1", "{apk}"});
    const QByteArray table = unzip(apk, {"-p", "{apk}", "resources.arsc"});

    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        StallProbe probe;
        probe.start();
        clock.start();
        const APKMetadata metadata = runTask(APKParser::inspect(apk, ADBEngine(), languages));
        // Nanoseconds divided by 1e6 keep fractions of a millisecond: 2,500,000 ns becomes 2.5.
        // The clock is read before the probe is stopped, so stopping it isn't counted.
        inspectTimes.push_back(clock.nsecsElapsed() / 1e6);
        // Stalls are kept as the maximum over the rounds, not the median, because a single long
        // block is what matters here.
        stall = std::max(stall, probe.stop());
        label = metadata.label;

        if (!aapt.isEmpty()) {
            clock.restart();
            // The process object is built after the clock restarts, so aapt's figure includes its
            // process start.
            QProcess process;
            process.start(aapt, {QStringLiteral("dump"), QStringLiteral("badging"), apk});
            process.waitForFinished(60000);
            process.readAllStandardOutput();
            aaptTimes.push_back(clock.nsecsElapsed() / 1e6);
        }

        // The engine alone, extracting the largest entry: its share of the stall.
        probe.start();
        // Run with the parser's own timeout and size limit, so this stall can be set against the
        // one of the whole inspection.
        runTask(ADBEngine().run(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-p"), apk, QStringLiteral("resources.arsc")},
                                std::nullopt, APKParser::unzipTimeout, APKParser::tableLimit));
        engineStall = std::max(engineStall, probe.stop());

        clock.restart();
        APKMetadata parsed = APKParser::parseManifest(manifest);
        const APKParser::Listing read = APKParser::readListing(listing);
        // The manifest result and the densities from the listing both feed this step. When the
        // listing names no resource table, nullopt is passed instead of the empty bytes unzip
        // returned. Wrapping the table in an optional shares its buffer, so no copy of the bytes
        // is timed.
        parsed = APKParser::withResources(parsed, read.pathDensities,
                                          read.hasResourceTable ? std::optional<QByteArray>(table) : std::nullopt,
                                          true, languages);
        parseTimes.push_back(clock.nsecsElapsed() / 1e6);
    }

    const double inspectMedian = median(inspectTimes);
    const double parseMedian = median(parseTimes);
    std::printf("%s (%.1f MB, table %.1f MB, label \"%s\"), %d rounds\n", qPrintable(QFileInfo(apk).fileName()),
                QFileInfo(apk).size() / 1e6, table.size() / 1e6, qPrintable(label), rounds);
    std::printf("  APKParser::inspect median: %8.2f ms\n", inspectMedian);
    if (!aaptTimes.empty()) {
        const double aaptMedian = median(aaptTimes);
        std::printf("  aapt dump badging median:  %8.2f ms\n", aaptMedian);
        // Below 1 means inspect was faster: 30 ms against 40 ms prints 0.75.
        std::printf("  ratio inspect / aapt:      %8.2f\n", inspectMedian / aaptMedian);
    }
    std::printf("  pure parsing median:       %8.2f ms (%.0f%% of inspect)\n", parseMedian,
                100.0 * parseMedian / inspectMedian);
    std::printf("  longest event-loop stall:  %8.2f ms (inspect), %.2f ms (ADBEngine::run of resources.arsc alone)\n",
                stall, engineStall);
}


// --- Through the model ------------------------------------------------------------

const QString benchSerial = QStringLiteral("BENCH01");

// Blocks until the program has ended and drops its output. It serves both as the timed baseline
// and to run zip for the test archives; an empty folder keeps the current working directory.
void runProcess(const QString &program, const QStringList &arguments, const QString &folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    process.waitForFinished(120000);
    process.readAllStandardOutput();
}

// Starts one model operation and spins the event loop until it has ended.
template<typename Start>
double timedOperation(AppModel &model, Start start, StallProbe &probe, double &stall)
{
    QEventLoop loop;
    // Connected before the operation starts, so an end reported at any later moment reaches the
    // loop.
    const QMetaObject::Connection ended =
        QObject::connect(&model, &AppModel::operationFinished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    probe.start();
    clock.start();
    start();
    // An operation that ended inside start() has already sent its signal, and quitting a loop that
    // isn't running has no effect. Entering the loop then would wait for a signal that has already
    // passed.
    if (model.busy())
        loop.exec();
    const double elapsed = clock.nsecsElapsed() / 1e6;
    stall = std::max(stall, probe.stop());
    QObject::disconnect(ended);
    return elapsed;
}

void measureModel(const QString &apk, const QString &title, int rounds, const QString &aapt)
{
    IsolatedSettings settings;
    FakeAdb adb;
    // The same argument list registers the canned reply and later runs in the check's baseline, so
    // the two must stay identical.
    const QStringList query = QStringList{"-s", benchSerial} + AppInstallation::deviceQuery();
    const QStringList dumpsys{"-s", benchSerial, "shell", "dumpsys", "package", "*"};
    adb.on(query).out(QStringLiteral("34\n14\nPhysical density: 420\n"));
    adb.on(dumpsys).out(QStringLiteral("    versionCode=1 minSdk=21 targetSdk=34\n    versionName=1.0\n"));
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
    AppModel model(adb.path(), false);
    model.setDevices({Device{benchSerial, QStringLiteral("device"), QStringLiteral("Bench"), QStringLiteral("USB")}});
    model.setSelected(benchSerial);

    const QByteArray listing = unzip(apk, {"-Z1", "{apk}"});
    // Looked up once from the entry names, so the analysis baseline extracts a signature file only
    // when the APK has one.
    const QStringList signatures = APKCompanion::signatureFiles(TextParsing::decodeUtf8(listing));
    const QUrl url = QUrl::fromLocalFile(apk);
    std::vector<double> check, checkBase, analysis, analysisBase;
    double checkStall = 0, analysisStall = 0;
    StallProbe probe;
    for (int round = 0; round < rounds; ++round) {
        check.push_back(timedOperation(model, [&] { model.prepareInstallation(url); }, probe, checkStall));
        // A failed check is reported, but its time still counts in the median, so figures below
        // such a line need care.
        if (!model.installation())
            std::printf("  check failed: %s\n", qPrintable(model.error().value_or(QString())));
        // Cleared so that the next round's test sees its own result and not the one left from this
        // round.
        model.setInstallation(std::nullopt);

        QElapsedTimer clock;
        clock.start();
        // The check's baseline is one aapt run plus one device query. Without aapt only the query
        // remains, which makes the printed ratio much larger.
        if (!aapt.isEmpty())
            runProcess(aapt, {QStringLiteral("dump"), QStringLiteral("badging"), apk});
        runProcess(adb.path(), query);
        checkBase.push_back(clock.nsecsElapsed() / 1e6);

        analysis.push_back(timedOperation(model, [&] { model.analyseAPKOffline(url); }, probe, analysisStall));
        // Success is recognised by the exact status text, so a change of that wording would make
        // each round print a failure.
        if (model.status() != QLatin1String("Analyse APK: done"))
            std::printf("  analysis failed: %s\n", qPrintable(model.error().value_or(QString())));

        // The analysis baseline adds a listing and, where there is one, the extraction of the
        // first signature file to the aapt and adb runs.
        clock.restart();
        if (!aapt.isEmpty())
            runProcess(aapt, {QStringLiteral("dump"), QStringLiteral("badging"), apk});
        runProcess(adb.path(), QStringList{"-s", benchSerial, "shell", "dumpsys", "package", "com.example"});
        runProcess(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-Z1"), apk});
        if (!signatures.isEmpty())
            runProcess(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-p"), apk, signatures.first()});
        analysisBase.push_back(clock.nsecsElapsed() / 1e6);
    }
    // With no report in the list, value(0) gives a default one, so the summary can still be
    // printed.
    const APKCompanionReport report = model.apkReports().value(0);
    std::printf("%s through the model (%.1f MB, listing %.2f MiB, %lld signature files, digest %s), %d rounds\n",
                qPrintable(title), QFileInfo(apk).size() / 1e6, listing.size() / 1048576.0,
                qlonglong(report.signatureFiles.size()), report.signatureDigest.isEmpty() ? "none" : "made", rounds);
    // The ratio is the quotient of the two medians, not the median of the per-round ratios.
    std::printf("  check    median %8.2f ms, baseline (aapt + adb shell) %8.2f ms, ratio %5.2f, longest stall %6.2f ms\n",
                median(check), median(checkBase), median(check) / median(checkBase), checkStall);
    std::printf("  analysis median %8.2f ms, baseline (+ unzip -Z1, unzip -p) %6.2f ms, ratio %5.2f, longest stall %6.2f ms\n",
                median(analysis), median(analysisBase), median(analysis) / median(analysisBase), analysisStall);
    // Output to a pipe or file is buffered in blocks; flushing shows each APK's figures before the
    // next long measurement.
    std::fflush(stdout);
}

// framework-res.apk holds no signature file: a copy with META-INF/CERT.RSA.
QString signedFramework(const QTemporaryDir &folder, const QString &framework)
{
    const QString copy = folder.filePath(QStringLiteral("framework-res.apk"));
    QFile::copy(framework, copy);
    QDir(folder.path()).mkpath(QStringLiteral("META-INF"));
    // The content is 1400 filler bytes, not a certificate. The signature lookup in measureModel is
    // given only the entry names.
    QFile certificate(folder.filePath(QStringLiteral("META-INF/CERT.RSA")));
    if (certificate.open(QIODevice::WriteOnly))
        certificate.write(QByteArray(1400, 'c'));
    // Closed before zip runs, so the buffered bytes are on file when it reads them.
    certificate.close();
    // Run inside the temporary folder so that the relative path becomes the entry name
    // META-INF/CERT.RSA.
    runProcess(QStringLiteral("zip"), {QStringLiteral("-q"), copy, QStringLiteral("META-INF/CERT.RSA")}, folder.path());
    return copy;
}

// The small fixture with empty entries added until its listing is just under 8 MiB.
QString wideListing(const QTemporaryDir &folder, const QString &small)
{
    const QString copy = folder.filePath(QStringLiteral("wide.apk"));
    QFile::copy(small, copy);
    // QFile::copy carries the source's permissions over, so a read-only fixture would otherwise
    // give a read-only copy.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    const QString assets = folder.filePath(QStringLiteral("assets"));
    QDir().mkpath(assets);
    // The fixture's own listing is subtracted, so the total lands near 8,323,072 bytes, or 7.94
    // MiB. The 64 KiB margin absorbs the last name's overshoot and the line for the assets folder
    // itself.
    const qint64 target = 8 * 1024 * 1024 - 64 * 1024 - unzip(small, {"-Z1", "{apk}"}).size();
    qint64 size = 0;
    for (int i = 0; size < target; ++i) {
        // Eight padded digits and 232 letters make a unique name of 240 characters, within the
        // usual 255-byte limit for file names. Long names keep the count down: about 33,500 files
        // fill the target.
        const QString name = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')) + QString(232, u'x');
        // Opening for writing creates the empty file; the temporary object closes it at the end of
        // the statement, so no handles pile up.
        QFile(assets + QLatin1Char('/') + name).open(QIODevice::WriteOnly);
        // Counts one listing line: 7 for the folder prefix, 240 for the name and 1 for the line
        // break, 248 bytes in all.
        size += QStringLiteral("assets/").size() + name.size() + 1;
    }
    // Passing the folder with -r keeps thousands of names off the command line, and -0 stores the
    // entries without compression.
    runProcess(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-0"), copy,
                                       QStringLiteral("assets")},
               folder.path());
    QDir(assets).removeRecursively();
    return copy;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Text that isn't a number reads as 0 and is raised to 3, as are 1 and 2. The round count must
    // come first, since paths are taken from the second argument on.
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 21;
    QStringList apks;
    for (int i = 2; i < argc; ++i)
        apks << QString::fromLocal8Bit(argv[i]);
    // Paths on the command line replace the defaults for measure() only; the model part below
    // keeps its fixed set of archives.
    if (apks.isEmpty()) {
        apks << QStringLiteral(NERAV_BENCH_SMALL_APK);
        const QString framework = QStringLiteral("/usr/share/android-framework-res/framework-res.apk");
        if (QFileInfo::exists(framework))
            apks << framework;
        else
            std::printf("framework-res.apk is not installed (package android-framework-res); skipped\n");
    }
    const QString aapt = QStandardPaths::findExecutable(QStringLiteral("aapt"));
    if (aapt.isEmpty())
        std::printf("aapt is not installed; no comparison\n");
    for (const QString &apk : std::as_const(apks))
        measure(apk, rounds, aapt);

    // The installation check and the analysis through the model.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/bench_apk-XXXXXX"));
    measureModel(QStringLiteral(NERAV_BENCH_SMALL_APK), QStringLiteral("labels.apk"), rounds, aapt);
    const QString framework = QStringLiteral("/usr/share/android-framework-res/framework-res.apk");
    // The archive copies live in the temporary folder, which must outlast each measureModel call
    // and is removed when main returns.
    if (QFileInfo::exists(framework))
        measureModel(signedFramework(folder, framework), QStringLiteral("framework-res.apk + META-INF/CERT.RSA"),
                     rounds, aapt);
    measureModel(wideListing(folder, QStringLiteral(NERAV_BENCH_SMALL_APK)),
                 QStringLiteral("labels.apk with an 8 MiB listing"), rounds, aapt);
    return 0;
}
