/*
 * Checks which URLs count as APKs to install, what is reported about a faulty selection, and how a
 * set of manifests is sorted into base and split APKs. Small helpers build URLs and manifests and
 * turn messages into English text for comparison. The table tests use made-up paths, since those
 * functions judge by name alone. The last test creates real files, links and a socket in a
 * temporary folder, because addable also looks at what is on disk.
 */
#include "AppLanguage.h"
#include "InstallSelection.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// fromLocalFile takes the text as a path, so brackets, spaces and line breaks in a name are not
// parsed as URL syntax.
QList<QUrl> files(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// The issues as recorded, in English.
QStringList english(const QList<Message> &issues)
{
    QStringList texts;
    for (const Message &issue : issues)
        texts << issue.english();
    return texts;
}

// An empty split name marks a base APK; any other value marks a split.
APKMetadata manifest(const QString &split)
{
    APKMetadata metadata;
    metadata.package = QStringLiteral("com.example");
    metadata.split = split;
    return metadata;
}

}

// Which of the chosen or dropped files make a multi-file install, and what is
// wrong with a selection.
class InstallSelectionTest : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can make a new one for each row; a plain member would last for
    // the whole run.
    std::unique_ptr<IsolatedSettings> m_settings;

private Q_SLOTS:
    void init()
    {
        m_settings = std::make_unique<IsolatedSettings>();
        useEnglish();
    }

    void cleanup()
    {
        // Qt Test calls cleanup after a failed row as well, so no settings object is carried into
        // the next one.
        m_settings.reset();
    }

    void rules_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QList<QUrl>>("apkFiles");
        QTest::addColumn<QStringList>("issues");
        QTest::newRow("empty") << QList<QUrl>{} << QList<QUrl>{} << QStringList{"Select at least one APK file."};
        QTest::newRow("extension in any case") << files({"/x/Base.APK", "/x/b.apk"})
                                               << files({"/x/Base.APK", "/x/b.apk"}) << QStringList{};
        // Two files of other types lead to a single message, unlike duplicates, which are reported
        // for each repeat.
        QTest::newRow("other types, once") << files({"/x/a.apk", "/x/notes.txt", "/x/b.xapk"}) << files({"/x/a.apk"})
                                           << QStringList{"Only .apk files can be installed."};
        // Duplicates are found by file name and not by full path. They are only reported: both
        // files stay in the list.
        QTest::newRow("same name in two folders") << files({"/x/base.apk", "/y/base.apk"})
                                                  << files({"/x/base.apk", "/y/base.apk"})
                                                  << QStringList{"Duplicate selection: base.apk"};
        // "a.apk" occurs three times, twice in /x and once in /y, and every occurrence after the
        // first gives an issue, hence two. "A.apk" is another name. "notes.txt" is reported as a
        // duplicate although it is not an APK.
        QTest::newRow("repeats stay; three times, two issues; exact case")
            << files({"/x/a.apk", "/x/notes.txt", "/x/a.apk", "/y/a.apk", "/y/A.apk", "/z/notes.txt"})
            << files({"/x/a.apk", "/x/a.apk", "/y/a.apk", "/y/A.apk"})
            << QStringList{"Only .apk files can be installed.", "Duplicate selection: a.apk",
                           "Duplicate selection: a.apk", "Duplicate selection: notes.txt"};
        // A remote address could not be handed to adb as a path.
        QTest::newRow("not a local file") << QList<QUrl>{QUrl("http://example.com/a.apk")} << QList<QUrl>{}
                                          << QStringList{"Only .apk files can be installed."};
    }

    void rules()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QList<QUrl>, apkFiles);
        QFETCH(QStringList, issues);
        QCOMPARE(InstallSelection::apkFiles(urls), apkFiles);
        QCOMPARE(english(InstallSelection::validationIssues(urls)), issues);
    }

    // One split is enough to make a split install. The base is missing only when there are splits
    // without it, so an empty list does not count as lacking one.
    void manifests_data()
    {
        QTest::addColumn<QStringList>("splits");
        QTest::addColumn<bool>("isSplitInstall");
        QTest::addColumn<bool>("missingBase");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none") << QStringList{} << false << false << "0 base APK(s) · 0 split APK(s)";
        QTest::newRow("base alone") << QStringList{""} << false << false << "1 base APK(s) · 0 split APK(s)";
        QTest::newRow("two splits") << QStringList{"config.xxhdpi", "config.arm64_v8a"} << true << true
                                    << "0 base APK(s) · 2 split APK(s)";
        // The base is found wherever it stands in the list.
        QTest::newRow("base and split") << QStringList{"config.xxhdpi", ""} << true << false
                                        << "1 base APK(s) · 1 split APK(s)";
    }

    void manifests()
    {
        QFETCH(QStringList, splits);
        QFETCH(bool, isSplitInstall);
        QFETCH(bool, missingBase);
        QFETCH(QString, summary);
        QList<APKMetadata> list;
        for (const QString &split : splits)
            list << manifest(split);
        QCOMPARE(InstallSelection::isSplitInstall(list), isSplitInstall);
        QCOMPARE(InstallSelection::missingBase(list), missingBase);
        QCOMPARE(InstallSelection::summary(list), summary);
    }

    // Dropped or chosen items: only local regular files (links followed) named
    // *.apk in any case are added, as absolute paths, after the current ones.
    void addKeepsLocalRegularAPKFiles()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QDir dir(folder.path());
        // The file is closed when the lambda returns, so its two bytes are on disk by then. The
        // content does not matter, because addable goes by name and kind of file.
        const auto touch = [&](const QString &name) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write("PK") == 2;
        };
        QVERIFY(touch("a.apk"));
        QVERIFY(touch("APP.APK"));
        QVERIFY(touch("notes.txt"));
        QVERIFY(touch("b.xapk"));
        QVERIFY(touch("-x [1]\nb.apk"));
        // A folder with an APK's name: the extension alone must not be enough.
        QVERIFY(dir.mkdir("x.apk"));
        // Three links with the right extension: one to a regular file, which is accepted, one to
        // nothing and one to a folder, which are both refused.
        QVERIFY(QFile::link(dir.filePath("a.apk"), dir.filePath("link.apk")));
        QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("broken.apk")));
        QVERIFY(QFile::link(dir.filePath("x.apk"), dir.filePath("folderlink.apk")));
        // Bound by its name inside the folder: a socket's full path must fit
        // in a few dozen bytes, and the folder may lie deep.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        // A bound socket is an entry on disk that is neither a regular file nor a folder, so it
        // tests that special files are refused too.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(socket >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "socket.apk");
        // bind creates the socket's entry in the current directory. Its result is kept and checked
        // only after the old directory is restored, since a failing QVERIFY leaves the function at
        // once.
        const bool bound = ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        QVERIFY(QDir::setCurrent(before));
        QVERIFY(bound);

        // This path does not exist on disk, yet it stays in the result, because only the dropped
        // items pass through addable.
        const QList<QUrl> current = files({"/kept/first.apk"});
        const QList<QUrl> dropped{
            QUrl::fromLocalFile(dir.filePath("a.apk")),         QUrl::fromLocalFile(dir.filePath("APP.APK")),
            QUrl::fromLocalFile(dir.filePath("x.apk")),         QUrl::fromLocalFile(dir.filePath("notes.txt")),
            QUrl::fromLocalFile(dir.filePath("b.xapk")),        QUrl("http://example.com/c.apk"),
            QUrl::fromLocalFile(dir.filePath("link.apk")),      QUrl::fromLocalFile(dir.filePath("broken.apk")),
            QUrl::fromLocalFile(dir.filePath("folderlink.apk")), QUrl::fromLocalFile(dir.filePath("socket.apk")),
            QUrl::fromLocalFile(dir.filePath("a.apk")),         QUrl::fromLocalFile(dir.filePath("-x [1]\nb.apk")),
            QUrl::fromLocalFile(dir.filePath("missing.apk")),
        };
        const QList<QUrl> added = current + InstallSelection::addable(dropped);
        // Five of the thirteen dropped items remain, in the order dropped. The link keeps its own
        // path and is not replaced by its target, and the second "a.apk" stays so that validation
        // can report it.
        QCOMPARE(added, current + files({dir.filePath("a.apk"), dir.filePath("APP.APK"), dir.filePath("link.apk"),
                                         dir.filePath("a.apk"), dir.filePath("-x [1]\nb.apk")}));
        QCOMPARE(english(InstallSelection::validationIssues(added)), QStringList{"Duplicate selection: a.apk"});

        // A relative path is made absolute, so it cannot read as an option.
        QVERIFY(QDir::setCurrent(folder.path()));
        // The relative name is resolved against the current directory, so the call has to be made
        // while the temporary folder is current. The result starts with that folder's path and no
        // longer with "-".
        const QList<QUrl> relative = InstallSelection::addable({QUrl::fromLocalFile(QStringLiteral("-x [1]\nb.apk"))});
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(relative, files({dir.filePath("-x [1]\nb.apk")}));
        // Closing frees only the descriptor; the entry on disk goes when the temporary folder is
        // removed.
        QCOMPARE(::close(socket), 0);
    }
};

QTEST_GUILESS_MAIN(InstallSelectionTest)
#include "tst_installselection.moc"
