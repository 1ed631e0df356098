/*
 * Checks the two forms in which a device's file name is shown: visible() replaces embedding,
 * override and isolate characters with readable code point markers, and isolated() wraps that
 * result in an isolate when right-to-left text is left in it. Each row gives the visible form and
 * whether wrapping is due, and names() works out the second expectation from these two.
 */
#include "ShownName.h"

#include <QTest>

// Device names with bidi controls: the controls show as markers instead of
// reordering the name, and a name with right-to-left text is isolated inside
// our sentences.
class ShownNameTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<bool>("isolatedInSentences");
        // Not isolated: with the override turned into a marker, only left-to-right text remains.
        QTest::newRow("right-to-left override") << QStringLiteral("\u202Egnp.exe") << "<U+202E>gnp.exe" << false;
        QTest::newRow("every embedding and override")
            << QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u202E")
            << "a<U+202A>b<U+202B>c<U+202C>d<U+202D>e<U+202E>" << false;
        QTest::newRow("every isolate") << QStringLiteral("\u2066x\u2067y\u2068z\u2069")
                                       << "<U+2066>x<U+2067>y<U+2068>z<U+2069>" << false;
        QTest::newRow("override and Hebrew") << QStringLiteral("\u202E\u05D0.txt") << QStringLiteral("<U+202E>\u05D0.txt")
                                             << true;
        QTest::newRow("Arabic") << QStringLiteral("\u0645\u0644\u0641.pdf") << QStringLiteral("\u0645\u0644\u0641.pdf")
                                << true;
        // This mark gets no marker, yet it counts as right-to-left text and so calls for
        // isolation.
        QTest::newRow("right-to-left mark") << QStringLiteral("\u200Fa") << QStringLiteral("\u200Fa") << true;
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662") << QStringLiteral("\u0661\u0662") << true;
        // Outside the Basic Multilingual Plane: Hebrew-like Phoenician letters.
        QTest::newRow("supplementary right-to-left") << QStringLiteral("\U00010900") << QStringLiteral("\U00010900")
                                                     << true;
        QTest::newRow("plain") << "photo (2).jpg" << "photo (2).jpg" << false;
        QTest::newRow("Chinese") << QStringLiteral("文件") << QStringLiteral("文件") << false;
        QTest::newRow("empty") << "" << "" << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, visible);
        QFETCH(bool, isolatedInSentences);
        QCOMPARE(ShownName::visible(name), visible);
        // Built from the visible form, not the raw name, so the one real isolate pair in the
        // result is ours.
        const QString isolated = isolatedInSentences ? QChar(0x2068) + visible + QChar(0x2069) : visible;
        QCOMPARE(ShownName::isolated(name), isolated);
    }
};

QTEST_GUILESS_MAIN(ShownNameTest)
#include "tst_shownname.moc"
