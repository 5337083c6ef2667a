// A run started with the mouse: its start button had the focus and is
// disabled while the run lasts.  The focus must not fall to Ok meanwhile
// (Enter there saves and closes the window); when the run ends it is back on
// the start button, so that Enter runs again.
#include "RunFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>

class RunFocusTest : public QObject {
    Q_OBJECT

private slots:
    void enterRunsAgain_data();
    void enterRunsAgain();
    void focusMovedMeanwhileStays();
};

void RunFocusTest::enterRunsAgain_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("start");
    QTest::newRow("Debug tab, Test") << "tsDebug" << "btnDummyTest";
    QTest::newRow("ALDL tab, Run") << "tsAldl" << "btnLiveTest";
}

void RunFocusTest::enterRunsAgain()
{
    QFETCH(QString, page);
    QFETCH(QString, start);
    RunWindow r;
    TFSetup &w = r.Make({"Clear_Malf_Codes=GetBus,ClrMalf"});
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.rbMacro->click();
    w.cbLiveMacro->setCurrentIndex(0);
    w.cbDummyMacro->setCurrentIndex(0);
    w.tab->setCurrentWidget(w.findChild<QWidget *>(page));
    auto *button = w.findChild<QPushButton *>(start);

    QList<QWidget *> focusInPauses;
    r.F.Script.OnPause = [&](int) { focusInPauses << QApplication::focusWidget(); };
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(focusInPauses.size(), 2);
    for (QWidget *focus : focusInPauses)
        QVERIFY2(focus != w.btnOK, "Ok took the focus during the run");
    QCOMPARE(QApplication::focusWidget(), button);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(focusInPauses.size(), 4);   // ran again
    QVERIFY(w.isVisible());
    QVERIFY(!FileExists("vs.ald"));       // nothing saved
    QCOMPARE(QApplication::focusWidget(), button);
}

// Where the user put the focus during the run, it stays.
void RunFocusTest::focusMovedMeanwhileStays()
{
    RunWindow r;
    TFSetup &w = r.Make({"Clear_Malf_Codes=GetBus,ClrMalf"});
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.tab->setCurrentWidget(w.tsDebug);
    w.cbDummyMacro->setCurrentIndex(0);
    r.F.Script.OnPause = [&](int) { w.txtWait->setFocus(Qt::MouseFocusReason); };
    QTest::mouseClick(w.btnDummyTest, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), w.txtWait);
}

QTEST_MAIN(RunFocusTest)
#include "RunFocusTest.moc"
