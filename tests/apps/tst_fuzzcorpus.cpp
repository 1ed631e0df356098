/*
 * Feeds every stored sample to the fuzz target that its folder is named after. replay_data makes
 * one row per file, and replay reads the file and calls the target. No result is compared: a row
 * passes if the call returns normally.
 */
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

// Replays the committed fuzz corpus (seeds and the reproducers of past faults)
// through the fuzz entry points, so every build checks them again.
class FuzzCorpusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replay_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        const QDir root(QStringLiteral(NERAV_FUZZ_CORPUS));
        for (const QString &target : {QStringLiteral("manifest"), QStringLiteral("label"), QStringLiteral("density")}) {
            const QDir folder(root.filePath(target));
            const QStringList files = folder.entryList(QDir::Files, QDir::Name);
            // Without this check a wrong corpus path would produce no rows for a target and go
            // unnoticed.
            QVERIFY2(!files.isEmpty(), qPrintable(folder.path()));
            for (const QString &file : files)
                QTest::addRow("%s/%s", qPrintable(target), qPrintable(file)) << target << folder.filePath(file);
        }
    }

    void replay()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const QHash<QString, std::function<void(const QByteArray &)>> targets{
            {QStringLiteral("manifest"), FuzzTargets::manifest},
            {QStringLiteral("label"), FuzzTargets::label},
            {QStringLiteral("density"), FuzzTargets::density},
        };
        // An unknown name would yield an empty std::function, whose call throws, so a folder added
        // in replay_data needs an entry in this table too.
        targets.value(target)(data);
    }
};

QTEST_GUILESS_MAIN(FuzzCorpusTest)
#include "tst_fuzzcorpus.moc"
