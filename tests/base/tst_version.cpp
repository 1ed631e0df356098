#include "AppLanguage.h"

#include <QCoreApplication>
#include <QTest>

// The version values come from the project: once published, the label and the
// build number are this build's, not the built-in fallbacks.
class VersionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publishedValuesAreTheProjectVersion()
    {
        AppVersion::publish(QCoreApplication::instance());
        QCOMPARE(AppVersion::projectLabel(), QStringLiteral(NERAV_EXPECTED_LABEL));
        QCOMPARE(AppVersion::projectBuild(), QStringLiteral(NERAV_EXPECTED_BUILD));
        QCOMPARE(AppVersion::display(), QStringLiteral(NERAV_EXPECTED_LABEL));
        QVERIFY(AppVersion::display() != QStringLiteral("1.0 beta 预览测试版"));
        QCOMPARE(qApp->property(AppVersion::buildKey).toString(), QStringLiteral(NERAV_EXPECTED_BUILD));
        QVERIFY(!AppVersion::projectBuild().isEmpty());
    }
};

QTEST_GUILESS_MAIN(VersionTest)
#include "tst_version.moc"
