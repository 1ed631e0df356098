/*
 * Checks the translation table, how a text finds its Chinese rendering, and how Message and
 * ADBError put outside values into translated sentences. The chosen language is state shared by
 * the whole process: it comes from the stored setting or, failing that, from the list of preferred
 * languages. init() therefore resets both before each test. Messages are built first and rendered
 * later, so several tests switch the language between building a message and showing it, while the
 * English text must stay the same.
 */
#include "ADBError.h"
#include "AppLanguage.h"
#include "AppSettings.h"
#include "AtomicFile.h"
#include "Message.h"
#include "TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

class LanguageTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the settings written here go to its own store. Its path
    // is needed again after another store has been in use.
    IsolatedSettings settings;

    // Collects the numbered placeholders as a set, so their order and repetition do not count: a
    // rendering may put {1} before {0}, but may not lose or add a number.
    static QSet<QString> placeholders(const QString &text)
    {
        QSet<QString> found;
        static const QRegularExpression placeholder(QStringLiteral("\\{\\d+\\}"));
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            found.insert(it.next().captured());
        return found;
    }

private Q_SLOTS:
    void init()
    {
        // QTest calls init() before each test function and each data row, so a language left set
        // by one, even by a row that failed halfway, does not carry over. With no stored value and
        // en-US preferred, the language starts as English.
        AppSettings::store().remove(QStringLiteral("appLanguage"));
        AppLanguage::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    }

    void tableHoldsEveryKeyOnceInOrder()
    {
        // The interface's 664 texts in their fixed order, then the messages added
        // since (tools that could not be run, launch and file errors).
        const auto &table = AppLanguage::table();
        QVERIFY(table.size() >= 664);
        QCOMPARE(table.first().first, QStringLiteral("Runtime Memory"));
        // Index 663 is the last of the first 664 rows, so a row inserted or removed among them
        // moves this key and fails here. New rows belong after it.
        QCOMPARE(table.at(663).first, QStringLiteral("unauthorized"));
        QSet<QString> keys;
        int templates = 0;
        int interfaceTemplates = 0;
        for (qsizetype row = 0; row < table.size(); ++row) {
            const QString &english = table.at(row).first;
            QVERIFY2(!keys.contains(english), qPrintable(english));
            keys.insert(english);
            if (english.contains(QStringLiteral("{0}"))) {
                ++templates;
                // Only rows 0 to 663 count here; templates added later raise the total but leave
                // the 62 alone.
                interfaceTemplates += row < 664 ? 1 : 0;
            }
        }
        QCOMPARE(interfaceTemplates, 62);
        // Each key holding {0} needs one pattern, since a filled sentence can't be found in the
        // table by its exact text.
        QCOMPARE(AppLanguage::patterns().size(), templates);
    }

    void everyKeyHasARenderingWithItsPlaceholders()
    {
        for (const auto &[english, chinese] : AppLanguage::table()) {
            QVERIFY2(!chinese.isEmpty(), qPrintable(english));
            // The English key is the failure text, so a failing run names the row at fault.
            QVERIFY2(placeholders(english) == placeholders(chinese), qPrintable(english));
            // Compares whether both texts have a line break, not how many they have.
            QCOMPARE(english.count(QLatin1Char('\n')) > 0, chinese.count(QLatin1Char('\n')) > 0);
        }
    }

    void resolvesTheSetting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("expected");
        // A null stored value means the setting is absent, which acts like "system". Traditional
        // Chinese also leads to zh-Hans, the one Chinese rendering.
        QTest::newRow("absent, Traditional Chinese first") << QString() << QStringList{"zh-Hant-TW", "en"} << "zh-Hans";
        QTest::newRow("system, Simplified Chinese") << "system" << QStringList{"zh-Hans-CN"} << "zh-Hans";
        // Only the first preferred language decides: zh-Hans in second place does not win over
        // en-GB.
        QTest::newRow("system, British English") << "system" << QStringList{"en-GB", "zh-Hans"} << "en";
        QTest::newRow("system, no languages") << "system" << QStringList{} << "en";
        QTest::newRow("explicit Chinese") << "zh-Hans" << QStringList{"en"} << "zh-Hans";
        QTest::newRow("explicit English") << "en" << QStringList{"zh-Hans"} << "en";
        QTest::newRow("foreign value kept") << "fr" << QStringList{"zh-Hans"} << "fr";
    }

    void resolvesTheSetting()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, preferred);
        QFETCH(QString, expected);
        // Null leaves the setting absent, as init() made it; an empty string would be a stored
        // value.
        if (!stored.isNull())
            AppSettings::store().setValue(QStringLiteral("appLanguage"), stored);
        // The list is captured by copy because the provider stays installed after this function
        // returns, when the local variable is gone.
        AppLanguage::setPreferredLanguagesProvider([preferred] { return preferred; });
        QCOMPARE(AppLanguage::identifier(), expected);
    }

    void translates_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString zh = QStringLiteral("zh-Hans");
        QTest::newRow("key") << zh << "Read Device Info" << "读取设备信息";
        QTest::newRow("english unchanged") << "en" << "Read Device Info" << "Read Device Info";
        QTest::newRow("other language unchanged") << "fr" << "Read Device Info" << "Read Device Info";
        QTest::newRow("done") << zh << "Read Device Info: done" << "读取设备信息完成";
        QTest::newRow("failed") << zh << "Read Device Info: failed" << "读取设备信息失败";
        // Endings come off from the back, one at a time: ": failed" gives 失败, then ": done" gives
        // 完成, and the title left over is looked up as a key.
        QTest::newRow("two endings") << zh << "Read Device Info: done: failed" << "读取设备信息完成失败";
        // The ending is translated even when the title has no row; the title then stays as it is.
        QTest::newRow("untranslated title") << zh << "Shell: done" << "Shell完成";
        QTest::newRow("Shell has no row") << zh << "Shell" << "Shell";
        QTest::newRow("template") << zh << "Connected 3 device(s). Ready to debug." << "已连接 3 台设备，可以开始调试。";
        QTest::newRow("three values") << zh << "Extracting 1/2: com.example.app" << "正在提取 1/2：com.example.app";
        QTest::newRow("multi-line value") << zh << "Mirroring failed (1)\nfirst\nsecond" << "投屏未成功（1）\nfirst\nsecond";
        // The values go in together, in one pass. Filling one after another would take the {1}
        // just put in for the second slot and show 2/2.
        QTest::newRow("value holding a placeholder") << zh << "Extracting {1}/2: x" << "正在提取 {1}/2：x";
        // The ending has to come off before the template is matched, or ": done" would keep the
        // sentence from fitting.
        QTest::newRow("templated title with ending") << zh << "Connected 2 device(s). Ready to debug.: done"
                                                     << "已连接 2 台设备，可以开始调试。完成";
        QTest::newRow("diagnostics text, last value takes the rest")
            << zh << "ADB path: /a\n\nv1\n\nlist\n\nmessage\n\nmore" << "ADB 路径：/a\n\nv1\n\nlist\n\nmessage\n\nmore";
        QTest::newRow("empty") << zh << "" << "";
        QTest::newRow("already Chinese") << zh << "已确认工具风险" << "已确认工具风险";
        // Keys match exactly: another case or one trailing blank leaves the text untranslated.
        QTest::newRow("case differs") << zh << "read device info" << "read device info";
        QTest::newRow("trailing blank") << zh << "Read Device Info " << "Read Device Info ";
        QTest::newRow("risk phrase") << zh << "I understand the risks" << "已确认工具风险";
    }

    void translates()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The language is passed in, so the Chinese rows hold although init() left the setting at
        // English.
        QCOMPARE(AppLanguage::text(text, language), expected);
    }

    // A message with values is translated by its template, whatever the values
    // hold: a value never decides which sentence appears, nor is it translated.
    void messagesFillAfterTranslating_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("spaces and a table word") << "notes to self.txt";
        // Filled in, this reads "Uploaded a to b to /sdcard/Download". Matching that finished
        // sentence against the template could split it at the wrong "to", so the value has to be
        // kept apart from the start.
        QTest::newRow("words of the template") << "a to b";
        QTest::newRow("a status ending") << "report: failed";
        QTest::newRow("a done ending") << "x: done";
        // A chain of QString::arg() calls would take this for a slot of its own, as a second round
        // of filling would take {0}.
        QTest::newRow("a format placeholder") << "%1";
        QTest::newRow("a template placeholder") << "{0}";
        QTest::newRow("empty") << "";
        QTest::newRow("Chinese") << "文件";
        QTest::newRow("a whole table key") << "Read Device Info";
    }

    void messagesFillAfterTranslating()
    {
        QFETCH(QString, value);
        const QString folder = QStringLiteral("/sdcard/Download");
        // Built once, before any language is set, and shown in both below: the translation has to
        // happen in shown(), not when the message is made.
        const Message uploaded = Message::filled(QStringLiteral("Uploaded {0} to {1}"), {value, folder});
        const Message bare = Message::filled(QStringLiteral("Could not create {0}."), {value});
        const Message outside = Message::outside(value);

        // Shown inside our sentence, each value is isolated.
        const QString shownValue = Message::isolated(value);
        const QString shownFolder = Message::isolated(folder);

        AppLanguage::setSetting(QStringLiteral("en"));
        QCOMPARE(uploaded.shown(), QStringLiteral("Uploaded ") + shownValue + QStringLiteral(" to ") + shownFolder);
        QCOMPARE(uploaded.english(), QStringLiteral("Uploaded ") + value + QStringLiteral(" to ") + folder);
        QCOMPARE(bare.shown(), QStringLiteral("Could not create ") + shownValue + QLatin1Char('.'));
        QCOMPARE(outside.shown(), value);

        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(uploaded.shown(), QStringLiteral("已上传 ") + shownValue + QStringLiteral(" 至 ") + shownFolder);
        // LFill() translates the template and puts in the values as given, so they are isolated
        // before the call.
        QCOMPARE(uploaded.shown(), LFill(QStringLiteral("Uploaded {0} to {1}"), {shownValue, shownFolder}));
        QCOMPARE(bare.shown(), QStringLiteral("无法创建 ") + shownValue + QStringLiteral("。"));
        // The English text stays what is stored and recorded.
        QCOMPARE(uploaded.english(), QStringLiteral("Uploaded ") + value + QStringLiteral(" to ") + folder);
        // Outside text is never looked up, not even when it is a key of the table.
        QCOMPARE(outside.shown(), value);
        // The same words as our own text are looked up; only their origin separates this from the
        // outside message.
        QCOMPARE(Message::ours(QStringLiteral("Read Device Info")).shown(), QStringLiteral("读取设备信息"));
        // A failed comparison returns before this line; init() then clears the setting for the
        // next row.
        AppLanguage::setSetting(QStringLiteral("system"));
    }

    // An outside text inside our sentence that could turn text around is isolated
    // line by line, its own isolates balanced, so none of it reaches past it.
    void isolatedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("isolated");
        QTest::newRow("left to right only") << "Pixel 7 · 10.0.0.2:5555" << "Pixel 7 · 10.0.0.2:5555";
        // U+2068 opens an isolate that takes its direction from its first strong character, and
        // U+2069 closes it.
        QTest::newRow("right-to-left letters") << QStringLiteral("\u05D0\u05D1 1") << QStringLiteral("\u2068\u05D0\u05D1 1\u2069");
        QTest::newRow("right-to-left override") << QStringLiteral("\u202Egnp.exe") << QStringLiteral("\u2068\u202Egnp.exe\u2069");
        QTest::newRow("its own isolate, closed") << QStringLiteral("a\u2067b\u2069c") << QStringLiteral("\u2068a\u2067b\u2069c\u2069");
        // The stray U+2069 is dropped; left in, it would close our isolate early and let the
        // override after it reach the rest of the sentence.
        QTest::newRow("a close without opener") << QStringLiteral("a\u2069\u202Eb") << QStringLiteral("\u2068a\u202Eb\u2069");
        // The first U+2069 closes the text's own isolate, the second closes ours. With just one,
        // ours would stay open.
        QTest::newRow("an opener without close") << QStringLiteral("\u2067ab") << QStringLiteral("\u2068\u2067ab\u2069\u2069");
        // An isolate ends with its paragraph, so each line gets its own pair. Once one line needs
        // it, plain lines such as "b" are wrapped too, while empty lines and the line ends, \r
        // included, stay outside.
        QTest::newRow("lines apart") << QStringLiteral("\u202Ea\n\nb\r\n") << QStringLiteral("\u2068\u202Ea\u2069\n\n\u2068b\u2069\r\n");
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029\u202Eb") << QStringLiteral("\u2068a\u2069\u2029\u2068\u202Eb\u2069");
        QTest::newRow("empty") << "" << "";
    }

    void isolatedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, isolated);
        QCOMPARE(Message::isolated(text), isolated);
    }

    // Values and outside parts are isolated inside our sentence; outside text on
    // its own, and our own parts, are shown as they are.
    void messagesIsolateWhatComesFromOutside()
    {
        // The override displays what follows from right to left, so this name looks like exe.png.
        const QString name = QStringLiteral("\u202Egnp.exe");
        const QString isolated = Message::isolated(name);
        AppLanguage::setSetting(QStringLiteral("en"));
        QCOMPARE(Message::filled(QStringLiteral("Could not create {0}."), {name}).shown(),
                 QStringLiteral("Could not create ") + isolated + u'.');
        QCOMPARE(Message::outside(name).shown(), name);
        // Each part keeps its origin inside the composed message: the name is isolated, our text
        // is not, and english() joins both without any marks.
        const Message composed = Message::composed(
            QStringLiteral("{0}: {1}"), {Message::outside(name), Message::ours(QStringLiteral("Read Device Info"))});
        QCOMPARE(composed.shown(), isolated + QStringLiteral(": Read Device Info"));
        QCOMPARE(composed.english(), name + QStringLiteral(": Read Device Info"));
        AppLanguage::setSetting(QStringLiteral("system"));
    }

    // L() keeps the language it read; every way the language can change reaches it.
    void lFollowsEveryChangeOfTheLanguage()
    {
        const QString english = QStringLiteral("Operation Failed");
        const QString chinese = QStringLiteral("操作失败");
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(L(english), chinese);
        AppLanguage::setSetting(QStringLiteral("en"));
        QCOMPARE(L(english), english);
        AppLanguage::setSetting(QStringLiteral("system"));
        // "system" gives English here because init() left en-US as the preferred language.
        QCOMPARE(L(english), english);
        // The setting stays "system"; changing the provider alone must already reach L().
        AppLanguage::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("zh-Hans-CN")}; });
        QCOMPARE(L(english), chinese);
        QCOMPARE(LExact(english), chinese);

        // A store written directly is read again on reload.
        AppSettings::store().setValue(QStringLiteral("appLanguage"), QStringLiteral("en"));
        // The write above went past setSetting(), so the reload is what brings it to L().
        AppLanguage::reload();
        QCOMPARE(L(english), english);
        {
            // Another store (no setting: the system's Chinese) is read at once.
            IsolatedSettings other;
            // The provider set above still answers zh-Hans-CN, and the new store holds nothing to
            // override it.
            QCOMPARE(L(english), chinese);
        }
        // Letting go of a store goes back to the default one; ours again here.
        AppSettings::useFile(settings.path());
        // This store still holds the "en" written to it directly above.
        QCOMPARE(L(english), english);
    }

    // Our sentence is translated first and the path put in as it is: a path never
    // picks the sentence, nor is any of it translated.
    void fileErrorsKeepThePathApart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ends like a failed status") << "report: failed";
        QTest::newRow("words of a template") << "notes to self.txt";
        QTest::newRow("to") << "a to b";
        QTest::newRow("percent placeholder") << "%1";
        QTest::newRow("brace placeholder") << "{0}";
        QTest::newRow("empty") << "";
        QTest::newRow("Chinese name") << "文件";
    }

    void fileErrorsKeepThePathApart()
    {
        QFETCH(QString, name);
        QTemporaryDir folder;
        // The folder "missing" is not created, so the write fails for each name, the empty one
        // included.
        const QString path = folder.filePath(QStringLiteral("missing/") + name);
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        try {
            AtomicFile::write(path, "x");
            QFAIL("expected an error");
        } catch (const ADBError &error) {
            QCOMPARE(error.kind(), ADBError::Kind::FileSystem);
            const QString written = QStringLiteral("Could not write ") + path + QStringLiteral(": ");
            // message() stays English although the language is Chinese. The reason is whatever
            // follows the known start, so the test does not depend on its wording.
            QVERIFY2(error.message().startsWith(written), qPrintable(error.message()));
            const QString reason = error.message().mid(written.size());
            const QString shownPath = Message::isolated(path);
            const QString shownReason = Message::isolated(reason);
            QCOMPARE(error.text().shown(), LFill(QStringLiteral("Could not write {0}: {1}"), {shownPath, shownReason}));
            // Spelled out as well, because the comparison with LFill() alone would also pass if
            // both left the template in English.
            QCOMPARE(error.text().shown(), QStringLiteral("无法写入 ") + shownPath + QStringLiteral("：") + shownReason);
        }
        const ADBError created = ADBError::couldNotCreate(path);
        QCOMPARE(created.message(), QStringLiteral("Could not create ") + path + u'.');
        // The full stop belongs to the template and turns into the Chinese one; the path in front
        // of it is unchanged.
        QCOMPARE(created.text().shown(), QStringLiteral("无法创建 ") + Message::isolated(path) + QStringLiteral("。"));
        // The failed write must not have made the missing folder on its way.
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    void versionLabelFallsBack()
    {
        QCOMPARE(AppVersion::display(), QStringLiteral("1.0 beta 预览测试版"));
    }
};

QTEST_GUILESS_MAIN(LanguageTest)
#include "tst_language.moc"
