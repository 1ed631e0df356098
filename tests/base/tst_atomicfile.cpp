#include "ADBError.h"
#include "AtomicFile.h"
#include "FullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

// A write the disk refused is an error at every size, never a file: a new name
// stays free and an earlier file of that name stays byte for byte.
class AtomicFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullDisk_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("created");  // by create(), which makes new files only
        // Below Qt's buffer, inside it, and past it.
        for (const int size : {100, 15000, 1000000}) {
            QTest::addRow("%d B, new file", size) << size << false << false;
            QTest::addRow("%d B, existing file", size) << size << true << false;
            QTest::addRow("%d B, new file created", size) << size << false << true;
        }
    }

    void fullDisk()
    {
        QFETCH(int, size);
        QFETCH(bool, existing);
        QFETCH(bool, created);
        FullDisk disk;
        QVERIFY(disk.kind() != FullDisk::Kind::Unusable);
        const QString path = QDir(disk.path()).filePath(QStringLiteral("export.csv"));
        const QByteArray earlier = QByteArray("earlier export\n").repeated(64);
        if (existing) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(earlier), earlier.size());
        }

        std::optional<ADBError> failure;
        QVERIFY(disk.whileFull([&] {
            try {
                if (created)
                    AtomicFile::create(path, QByteArray(size, 'x'), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                else
                    AtomicFile::write(path, QByteArray(size, 'x'));
            } catch (const ADBError &error) {
                failure = error;
            }
        }));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ADBError::Kind::FileSystem);
        QCOMPARE(failure->message(), QStringLiteral("Could not write %1: %2").arg(path, disk.reason()));
        // Nothing beside it either: the working copy went too.
        const QStringList left = QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (existing) {
            QCOMPARE(left, QStringList{QStringLiteral("export.csv")});
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), earlier);
        } else {
            QCOMPARE(left, QStringList());
        }
        QVERIFY(disk.release());
    }

    // create() makes a new file with the mode asked for, and never takes the
    // name of another: that one stays byte for byte, and nothing is left beside it.
    void createMakesNewFilesOnly()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("copy"));
        const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        AtomicFile::create(path, "first", mode);
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);

        std::optional<ADBError> failure;
        try {
            AtomicFile::create(path, "second", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } catch (const ADBError &error) {
            failure = error;
        }
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ADBError::Kind::FileSystem);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("first"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("copy")});
    }
};

QTEST_GUILESS_MAIN(AtomicFileTest)
#include "tst_atomicfile.moc"
