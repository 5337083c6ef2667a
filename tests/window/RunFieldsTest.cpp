// Fields a user can still edit while a run lasts take effect at the run's
// next pass: the wait in a dry run (its settings group stays enabled) and the
// packet size in chatter.
#include "RunFixture.h"

#include <QPushButton>
#include <QTabWidget>

class RunFieldsTest : public QObject {
    Q_OBJECT

private slots:
    void dryRunWait();
    void chatterPacketSize();
};

void RunFieldsTest::dryRunWait()
{
    RunWindow r;
    TFSetup &w = r.Make({"ALDL_0=GetBus,(ALDL,Format_0):3"});
    w.tab->setCurrentWidget(w.tsDebug);
    w.cbDummyMacro->setCurrentIndex(0);
    r.F.Script.OnProcessMessages = [&] {
        if (r.F.Script.Passes == 2)
            w.txtWait->setText("$10");
        if (r.F.Script.Passes == 3)
            w.txtWait->setText("abc");
    };
    w.btnDummyTest->click();
    QCOMPARE(r.F.Script.Pauses, (std::vector<int>{3000, 16, 0, 0}));
}

void RunFieldsTest::chatterPacketSize()
{
    RunWindow r;
    TFSetup &w = r.Make({});
    w.rbChatter->click();
    w.txtPktSize->setText("4");
    r.F.Script.OnProcessMessages = [&] {
        if (r.F.Script.Passes == 2)
            w.txtPktSize->setText("2");
        if (r.F.Script.Passes == 3)
            w.txtPktSize->setText("300");
        if (r.F.Script.Passes == 4)
            w.btnLiveStop->click();
    };
    w.btnLiveTest->click();
    QCOMPARE(fakeserial::S().readSizes, (std::vector<int>{4, 2, 256, 256}));
}

QTEST_MAIN(RunFieldsTest)
#include "RunFieldsTest.moc"
