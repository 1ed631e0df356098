#include "AppLanguage.h"
#include "AppModel.h"
#include "ContentState.h"
#include "DeviceOverview.h"
#include "MainWindow.h"
#include "ModelFixture.h"
#include "WirelessSheet.h"

#include <QLabel>
#include <QMessageBox>
#include <QMenu>
#include <QToolButton>
#include <QTest>
#include <memory>

namespace {
const QString serial = QStringLiteral("R58M123");
// Outside text that happens to be a key of the translation table (and one that
// ends like our status lines): looked up, it would turn Chinese.
const QString keyLike = QStringLiteral("Unknown");
const QString endingLike = QStringLiteral("Read Device Info: failed");
}

// Outside text (adb's messages, device properties) is shown as it is in every
// language; our own messages and templates are translated.
class OutsideTextTest : public QObject, public ModelFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        makeModel();
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
    }

    void cleanup()
    {
        AppLanguage::setSetting(QStringLiteral("en"));
        QVERIFY(tearDownFixture());
    }

    void statusAndAlert_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<QString>("shown");
        QTest::newRow("adb's word") << keyLike << true << keyLike;
        QTest::newRow("adb's line with our ending") << endingLike << true << endingLike;
        QTest::newRow("our word") << keyLike << false << QStringLiteral("未知");
        QTest::newRow("our status") << endingLike << false << QStringLiteral("读取设备信息失败");
    }

    void statusAndAlert()
    {
        QFETCH(QString, text);
        QFETCH(bool, outside);
        QFETCH(QString, shown);
        const TextOrigin origin = outside ? TextOrigin::Outside : TextOrigin::Ours;
        MainWindow window(model.get());
        model->setStatus(text, origin);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("status"))->text(), shown);
        model->setError(text, origin);
        auto *alert = window.findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->text(), shown);

        ContentState state;
        WirelessSheet sheet(model.get(), &state);
        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("error"))->text(), shown);
    }

    void homePage()
    {
        model->setDevices({Device{serial, "device", keyLike, QStringLiteral("USB")}});
        model->setSelected(serial);
        model->setInfo({{QStringLiteral("Serial"), serial}, {QStringLiteral("Manufacturer"), keyLike},
                        {QStringLiteral("Model"), keyLike}});
        model->setConnectionMessage(keyLike, TextOrigin::Outside);
        DeviceOverview page(model.get(), [](const QString &) {});
        // The device's words are isolated, not translated.
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("deviceTitle"))->text(), Message::isolated(keyLike));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("value:Manufacturer"))->text(), Message::isolated(keyLike));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("value:Model"))->text(), Message::isolated(keyLike));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("connectionMessage"))->text(), keyLike);
        // Our guidance is translated.
        model->setConnectionMessage(ConnectionGuidance::message(model->devices()));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("connectionMessage"))->text(),
                 ConnectionGuidance::message(model->devices()).shown());
        QVERIFY(page.findChild<QLabel *>(QStringLiteral("connectionMessage"))->text().contains(u'台'));
    }

    // A device's words keep their direction controls to themselves: a model
    // named with RIGHT-TO-LEFT OVERRIDE cannot turn the rest of the device
    // menu's row, the Home page or a status line around.
    void directionControlsStayInside()
    {
        AppLanguage::setSetting(QStringLiteral("en"));
        const QString name = QStringLiteral("\u202E7 lexiP");
        const QString isolated = QStringLiteral("\u2068\u202E7 lexiP\u2069");
        model->setDevices({Device{serial, "device", name, QStringLiteral("USB")}});
        model->setSelected(serial);
        MainWindow window(model.get());
        auto *menu = window.findChild<QToolButton *>(QStringLiteral("deviceMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->text(), isolated + QStringLiteral(" · USB"));
        QCOMPARE(menu->menu()->actions().at(1)->text(),
                 isolated + QStringLiteral(" · USB · R58M123 · device"));

        DeviceOverview page(model.get(), [](const QString &) {});
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("deviceTitle"))->text(), isolated);
        model->setInfo({{QStringLiteral("Model"), name}, {QStringLiteral("Manufacturer"), name}});
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("deviceTitle"))->text(), isolated);
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("value:Manufacturer"))->text(), isolated);

        model->setStatus(Message::filled(QStringLiteral("Downloaded {0} to {1}"), {name, QStringLiteral("/tmp")}));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("status"))->text(),
                 QStringLiteral("Downloaded ") + isolated + QStringLiteral(" to /tmp"));
        // What is stored and recorded stays the device's text as it is.
        QCOMPARE(model->status(), QStringLiteral("Downloaded ") + name + QStringLiteral(" to /tmp"));
    }
};

QTEST_MAIN(OutsideTextTest)
#include "tst_outsidetext.moc"
