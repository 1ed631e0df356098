/*
 * Drives RiskSheet on its own and inside MainWindow. The typed text has to equal the current
 * language's phrase before the confirm button is enabled; confirming marks the risk accepted in
 * the model, clears the prompt and stores the setting. init builds a model whose prompt is still
 * pending, which the tests need either to construct a sheet directly or to have the window show
 * one.
 */
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "MainWindow.h"
#include "RiskSheet.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
// Both phrases are spelled out instead of being looked up, so a changed translation fails here.
const QString english = QStringLiteral("I understand the risks");
const QString chinese = QStringLiteral("已确认工具风险");
}

class RiskSheetTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        adb->fallback().exit(1);
        makeModel(false);
        // Tests dereference this prompt without checking it again, so a model without one has to
        // stop here; a failure in init keeps the test function from running.
        QVERIFY(model->riskPrompt());
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    void confirmFollowsThePhrase_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "en" << "" << false;
        QTest::newRow("exact") << "en" << english << true;
        // The comparison is exact: one extra blank at either end, or a different letter case,
        // leaves the button disabled.
        QTest::newRow("trailing blank") << "en" << english + u' ' << false;
        QTest::newRow("leading blank") << "en" << u' ' + english << false;
        QTest::newRow("letter case") << "en" << "i understand the risks" << false;
        // Only the phrase of the language in use counts, so each phrase appears once as a match
        // and once as a mismatch.
        QTest::newRow("the Chinese phrase in English") << "en" << chinese << false;
        QTest::newRow("the Chinese phrase in Chinese") << "zh-Hans" << chinese << true;
        QTest::newRow("the English phrase in Chinese") << "zh-Hans" << english << false;
    }

    void confirmFollowsThePhrase()
    {
        QFETCH(QString, language);
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        AppLanguage::setSetting(language);
        RiskSheet sheet(model.get(), *model->riskPrompt());
        // Starting disabled shows that an enabled button further down comes from the typing.
        QVERIFY(!sheet.confirmButton()->isEnabled());
        // Typed key by key where the test keyboard can (ASCII), else entered as input.
        if (std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() < 128; }))
            QTest::keyClicks(sheet.phraseField(), typed);
        else
            sheet.phraseField()->insert(typed);
        // Without this check, lost keystrokes would let the rows that expect a disabled button
        // pass for the wrong reason.
        QCOMPARE(sheet.phraseField()->text(), typed);
        QCOMPARE(sheet.confirmButton()->isEnabled(), enabled);
        // Return with a phrase that does not match does nothing.
        QTest::keyClick(sheet.phraseField(), Qt::Key_Return);
        // The same column serves again: rows with a matching phrase are accepted through Return,
        // the others leave the model as it was.
        QCOMPARE(model->riskAccepted(), enabled);
    }

    void languageChangeRedrawsAndRechecks()
    {
        RiskSheet sheet(model.get(), *model->riskPrompt());
        sheet.phraseField()->setText(english);
        QVERIFY(sheet.confirmButton()->isEnabled());
        const QString englishQuit = sheet.quitButton()->text();

        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        // The test enters no text between the two checks, so it is the language change that
        // disables the button.
        QVERIFY(!sheet.confirmButton()->isEnabled());
        QCOMPARE(sheet.quitButton()->text(), L(QStringLiteral("Quit")));
        // Guards the comparison above, which would also hold if the lookup handed back its English
        // key.
        QVERIFY(sheet.quitButton()->text() != englishQuit);
        const auto labels = sheet.findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *label) { return label->text() == chinese; }));
        // The version line is never translated.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
            return label->text() == QStringLiteral("Nerav ADB · ") + AppVersion::display();
        }));
        sheet.phraseField()->setText(chinese);
        QVERIFY(sheet.confirmButton()->isEnabled());
    }

    void busyDisablesConfirm()
    {
        RiskSheet sheet(model.get(), *model->riskPrompt());
        sheet.phraseField()->setText(english);
        // The matching phrase stays in the field, so the busy state alone switches the button off
        // and on.
        model->setBusy(true);
        QVERIFY(!sheet.confirmButton()->isEnabled());
        model->setBusy(false);
        QVERIFY(sheet.confirmButton()->isEnabled());
    }

    void escapeAndCloseQuitInsteadOfDismissing()
    {
        RiskSheet sheet(model.get(), *model->riskPrompt());
        QSignalSpy quit(&sheet, &RiskSheet::quitRequested);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::keyClick(sheet.phraseField(), Qt::Key_Escape);
        QCOMPARE(quit.size(), 1);
        QVERIFY(sheet.isVisible());
        // close() returns false when the widget refuses the close event; the refusal still has to
        // emit quitRequested once.
        QVERIFY(!sheet.close());
        QCOMPARE(quit.size(), 2);
        QVERIFY(sheet.isVisible());
        sheet.quitButton()->click();
        QCOMPARE(quit.size(), 3);
        QVERIFY(sheet.isVisible());
        QVERIFY(model->riskPrompt());
        QVERIFY(!model->riskAccepted());
    }

    // In the window: everything behind the sheet is disabled until the phrase
    // is confirmed; then the key is stored and the sheet goes away.
    void confirmingUnlocksTheWindow()
    {
        MainWindow window(model.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.centralWidget()->isEnabled());
        // A QPointer turns null when the sheet is deleted, which the end of this test checks; a
        // plain pointer would dangle.
        QPointer<RiskSheet> sheet = window.findChild<RiskSheet *>(QStringLiteral("riskSheet"));
        QVERIFY(sheet);
        QVERIFY(waitUntil([&] { return sheet->isVisible(); }));
        // Disabling the central widget must not disable the sheet too, or the phrase could not be
        // typed.
        QVERIFY(sheet->isEnabled());
        QTest::keyClicks(sheet->phraseField(), english);
        QTest::keyClick(sheet->phraseField(), Qt::Key_Return);
        QVERIFY(model->riskAccepted());
        QVERIFY(!model->riskPrompt());
        QVERIFY(AppSettings::store().value(QStringLiteral("riskAcknowledged")).toBool());
        QVERIFY(window.centralWidget()->isEnabled());
        QVERIFY(!sheet->isVisible());
        // A deletion requested with deleteLater waits for the event loop; this delivers it at
        // once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(sheet.isNull());
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("status"))->text(), english);
    }

    // The keyboard is in the phrase field as soon as the sheet is up, and stays
    // there when the window manager hands the focus back to the main window.
    void sheetHoldsTheKeyboard()
    {
        MainWindow window(model.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RiskSheet *sheet = window.findChild<RiskSheet *>(QStringLiteral("riskSheet"));
        QVERIFY(sheet);
        // Both conditions matter: the sheet has to be the active window and the field has to hold
        // the focus inside it.
        const auto typingGoesToThePhrase = [&] {
            return QApplication::activeWindow() == sheet && QApplication::focusWidget() == sheet->phraseField();
        };
        QVERIFY(waitUntil(typingGoesToThePhrase));

        window.activateWindow();
        QVERIFY(waitUntil(typingGoesToThePhrase));
        // Typing goes to whatever widget has the focus, not to the field by name, so the text
        // arrives only if the focus really came back.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("I understand"));
        QCOMPARE(sheet->phraseField()->text(), QStringLiteral("I understand"));
    }
};

QTEST_MAIN(RiskSheetTest)
#include "tst_risksheet.moc"
