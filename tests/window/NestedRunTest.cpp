// A run started inside another run's pass: the other tab was left (which
// stops the outer run) and that tab's start button pressed while the outer
// pass was processing its messages.  Both nestings behave alike: the inner
// run runs whole, the outer run's Stop survives it, every line carries the
// numbers of its own frame, and the shared controls go idle only when no run
// is left.
#include "TrafficPane.h"
#include "RunFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <functional>

namespace {

struct Nested {
    RunWindow R;
    Gui::Script &Script = R.F.Script;

    TFSetup &Make(const QStringList &macros) { return R.Make(macros); }

    // Defaults and Compile belong to every run.
    static void ExpectShared(TFSetup &w, bool idle, const char *where)
    {
        QVERIFY2(w.btnDefault->isEnabled() == idle, where);
        QVERIFY2(w.btnCompile->isEnabled() == idle, where);
    }
    static void ExpectLive(TFSetup &w, bool idle, const char *where)
    {
        QVERIFY2(w.btnLiveTest->isEnabled() == idle, where);
        QVERIFY2(w.btnLiveSkip->isEnabled() == !idle, where);
        QVERIFY2(w.btnLiveStop->isEnabled() == !idle, where);
        QVERIFY2(w.gbAldl->isEnabled() == idle, where);
    }
    static void ExpectDry(TFSetup &w, bool idle, const char *where)
    {
        QVERIFY2(w.btnDummyTest->isEnabled() == idle, where);
        QVERIFY2(w.btnDummySkip->isEnabled() == !idle, where);
        QVERIFY2(w.btnDummyStop->isEnabled() == !idle, where);
        QVERIFY2(w.txtWaitMsg->isHidden() == idle, where);
    }
};

// The frames ALDL_0 sends, one after the other.
std::vector<uint8_t> Aldl0Frames()
{
    return {0xF4, 0x56, 0x00, 0xB6, 0xF4, 0x57, 0x01, 0x00, 0xB4,
            0xF4, 0x57, 0x01, 0x00, 0xB4, 0xF4, 0x57, 0x01, 0x00, 0xB4};
}

} // namespace

class NestedRunTest : public QObject {
    Q_OBJECT

private slots:
    void liveRunInsideADryPass();
    void dryRunInsideALivePass();
};

// Debug tab, an endless last item; at the third pass the user goes to the
// ALDL tab and runs ALDL_0.  The dry pass then shows the frame it had built
// (item 2, iteration 2), not the numbers the live run left in the sequencer,
// and the dry run ends there.
void NestedRunTest::liveRunInsideADryPass()
{
    Nested n;
    TFSetup &w = n.Make({"EndlessLast=GetBus,($00+1):*", "ALDL_0=GetBus,(ALDL,Format_0):3"});
    w.tab->setCurrentWidget(w.tsDebug);
    w.cbDummyMacro->setCurrentIndex(0);
    w.cbLiveMacro->setCurrentIndex(1);
    w.rbMacro->click();

    int dryPasses = 0;
    bool inLiveRun = false;
    bool innerEnded = false;
    n.Script.OnProcessMessages = [&] {
        QCoreApplication::processEvents();
        if (inLiveRun)
            return;
        ++dryPasses;
        if (dryPasses == 3) {
            w.tab->setCurrentWidget(w.tsAldl);   // stops the dry run
            QVERIFY(w.RunControl.StopRequested());
            inLiveRun = true;
            w.btnLiveTest->click();
            inLiveRun = false;
            innerEnded = true;
            // The outer pass is still running.
            QVERIFY(w.RunControl.StopRequested());
            Nested::ExpectShared(w, false, "after the inner live run");
            Nested::ExpectLive(w, true, "after the inner live run");
            Nested::ExpectDry(w, false, "after the inner live run");
        }
        if (dryPasses > 10)   // a safety net only
            w.btnDummyStop->click();
    };
    w.btnDummyTest->click();

    QVERIFY(innerEnded);
    QCOMPARE(dryPasses, 3);
    QCOMPARE(w.reDebug->Text().split(u'\n'),
             QStringList({"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$56,$00,$B6",
                          "Item:2  Iter:2   $F4,$56,$01,$B5"}));
    // The live run ran whole: all four frames went out.
    QCOMPARE(fakeserial::S().written, Aldl0Frames());
    QVERIFY(!fakeserial::S().open);
    Nested::ExpectShared(w, true, "after both runs");
    Nested::ExpectLive(w, true, "after both runs");
    Nested::ExpectDry(w, true, "after both runs");
    QCOMPARE(w.AldlLink->Macro->CurMacro, -1);
}

// ALDL tab, ALDL_0 with a long wait; at the second pass the user goes to the
// Debug tab and presses Test.  The live pass still sends the frame it had
// built, then the live run ends.
void NestedRunTest::dryRunInsideALivePass()
{
    Nested n;
    TFSetup &w = n.Make({"ALDL_0=GetBus,(ALDL,Format_0):3", "Clear_Malf_Codes=GetBus,ClrMalf"});
    w.tab->setCurrentWidget(w.tsAldl);
    w.rbMacro->click();
    w.cbLiveMacro->setCurrentIndex(0);
    w.cbDummyMacro->setCurrentIndex(1);

    int livePasses = 0;
    bool inDryRun = false;
    bool innerEnded = false;
    int innerPasses = 0;
    bool sharedIdleDuringInner = false;
    n.Script.OnProcessMessages = [&] {
        QCoreApplication::processEvents();
        if (inDryRun) {
            ++innerPasses;
            sharedIdleDuringInner |= w.btnDefault->isEnabled() || w.btnCompile->isEnabled();
            return;
        }
        ++livePasses;
        if (livePasses == 2) {
            w.tab->setCurrentWidget(w.tsDebug);   // stops the live run
            QVERIFY(w.RunControl.StopRequested());
            inDryRun = true;
            w.btnDummyTest->click();
            inDryRun = false;
            innerEnded = true;
            QVERIFY(w.RunControl.StopRequested());
            Nested::ExpectShared(w, false, "after the inner dry run");
            Nested::ExpectLive(w, false, "after the inner dry run");
            Nested::ExpectDry(w, true, "after the inner dry run");
        }
        if (livePasses > 10)   // a safety net only
            w.btnLiveStop->click();
    };
    w.btnLiveTest->click();

    QVERIFY(innerEnded);
    QCOMPARE(innerPasses, 2);
    QVERIFY(!sharedIdleDuringInner);
    QCOMPARE(livePasses, 2);
    QCOMPARE(w.reDebug->Text().split(u'\n'),
             QStringList({"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$56,$0A,$AC"}));
    // GetBus, then the frame pass 2 had built before the dry run.
    const std::vector<uint8_t> all = Aldl0Frames();
    QCOMPARE(fakeserial::S().written, std::vector<uint8_t>(all.begin(), all.begin() + 9));
    const QStringList live = w.reScan->Text().split(u'\n');
    QVERIFY(live.contains("$F4,$56,$00,$B6"));
    QVERIFY(live.contains("$F4,$57,$01,$00,$B4"));
    QVERIFY(!fakeserial::S().open);
    Nested::ExpectShared(w, true, "after both runs");
    Nested::ExpectLive(w, true, "after both runs");
    Nested::ExpectDry(w, true, "after both runs");
}

QTEST_MAIN(NestedRunTest)
#include "NestedRunTest.moc"
