// The Debug tab's dry run in the real window: every frame a macro would send,
// headed by its item and iteration, with Skip, Stop and leaving the tab acting
// at a chosen pass through the window's message-processing hook.
#include "FakeSerial.h"
#include "Gui.h"
#include "HelpWords.h"
#include "TrafficPane.h"
#include "dlgSetup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

const QColor Silver(192, 192, 192);

QString Joined(const Lines &lines)
{
    QStringList out;
    for (const std::string &l : lines)
        out << QString::fromStdString(l);
    return out.join(u'\n');
}

class DebugTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        OldDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(Dir.path()));
        W = std::make_unique<TFSetup>();
        W->ProfileName = "./vs.ald";
        W->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
        QCoreApplication::processEvents();
        W->tab->setCurrentWidget(W->tsDebug);
        Profile(HelpMacros);
        W->txtMsgID->setText("$F4");
        W->txtLenID->setText("$56");
        W->txtWait->setText("10");
        // As the settings choose it: a click on an already chosen Hex must
        // not be what the dry runs depend on.
        W->rbHex->setChecked(true);
        W->SetRadix();
    }

    void TearDown() override
    {
        W.reset();
        QDir::setCurrent(OldDir);
    }

    // The Macros page's lines, and the choosers filled from them.
    void Profile(const Lines &macros, const Lines &words = HelpWords)
    {
        W->memWords->setPlainText(Joined(words));
        W->memMacros->setPlainText(Joined(macros));
        W->AdvertiseMacros();
    }

    // Presses Test.  `atPass(p)` runs at the start of pass p (from 1), where
    // the run lets the window process its messages.
    void RunTest(std::function<void(int)> atPass = {})
    {
        Script.Passes = 0;
        Script.Pauses.clear();
        Script.OnProcessMessages = [this, atPass] {
            QCoreApplication::processEvents();
            if (atPass)
                atPass(Script.Passes);
        };
        W->btnDummyTest->click();
    }

    Texts Shown()
    {
        Texts out;
        const QString text = W->reDebug->Text();
        if (W->reDebug->LineCount() == 0)
            return out;
        for (const QString &l : text.split(u'\n'))
            out.push_back(l.toStdString());
        return out;
    }

    void ExpectIdle(const std::string &where)
    {
        SCOPED_TRACE(where);
        EXPECT_TRUE(W->btnDummyTest->isEnabled());
        EXPECT_FALSE(W->btnDummySkip->isEnabled());
        EXPECT_FALSE(W->btnDummyStop->isEnabled());
        EXPECT_TRUE(W->btnDefault->isEnabled());
        EXPECT_TRUE(W->btnCompile->isEnabled());
        EXPECT_TRUE(W->txtWaitMsg->isHidden());
        EXPECT_EQ(W->AldlLink->Macro->CurMacro, -1);
    }

    QTemporaryDir Dir;
    QString OldDir;
    Gui::Script Script;
    std::unique_ptr<TFSetup> W;
};

TEST_F(DebugTab, HelpExamplesShowTheirFrames)
{
    struct Case {
        int Macro;
        Texts Lines;
    };
    const std::vector<Case> cases = {
        {0,
         {"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$57,$01,$00,$B4",
          "Item:2  Iter:2   $F4,$57,$01,$00,$B4", "Item:2  Iter:3   $F4,$57,$01,$00,$B4"}},
        {1, {"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$56,$0A,$AC"}},
        {2,
         {"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$58,$02,$C0,$00,$F2",
          "Item:2  Iter:2   $F4,$58,$02,$C0,$40,$B2", "Item:2  Iter:3   $F4,$58,$02,$C0,$80,$72"}},
        {3,
         {"Item:1  Iter:1   $F4,$56,$00,$B6",
          "Item:2  Iter:1   $F4,$62,$03,$00,$00,$00,$01,$00,$02,$00,$03,$00,$04,$00,$05,$98",
          "Item:2  Iter:2   $F4,$62,$03,$00,$06,$00,$07,$00,$08,$00,$09,$00,$0A,$00,$0B,$74",
          "Item:2  Iter:3   $F4,$62,$03,$00,$0C,$00,$0D,$00,$0E,$00,$0F,$00,$10,$00,$11,$50"}},
    };
    // The link's own request stays as the last exchange left it.
    TAldl &link = *W->AldlLink;
    for (int i = 0; i < AldlBufSize; ++i)
        link.ReqBuf[i] = static_cast<uint8_t>(0xA5 ^ i);
    link.ReqLen = 7;
    uint8_t reqBefore[AldlBufSize];
    std::memcpy(reqBefore, link.ReqBuf, sizeof reqBefore);

    const QString help = W->RichEdit1->toPlainText();
    for (const Case &c : cases) {
        SCOPED_TRACE(HelpMacros[c.Macro]);
        W->cbDummyMacro->setCurrentIndex(c.Macro);
        bool sawRunning = false;
        RunTest([&](int pass) {
            if (pass != 1)
                return;
            sawRunning = true;
            EXPECT_FALSE(W->btnDummyTest->isEnabled());
            EXPECT_TRUE(W->btnDummySkip->isEnabled());
            EXPECT_TRUE(W->btnDummyStop->isEnabled());
            EXPECT_FALSE(W->btnDefault->isEnabled());
            EXPECT_FALSE(W->btnCompile->isEnabled());
            EXPECT_FALSE(W->txtWaitMsg->isHidden());
            EXPECT_EQ(W->txtWaitMsg->text(), QString("Waiting 10 ms"));
        });
        EXPECT_TRUE(sawRunning);
        EXPECT_EQ(Shown(), c.Lines);
        for (int l = 0; l < W->reDebug->LineCount(); ++l)
            EXPECT_EQ(W->reDebug->LineColor(l), Silver) << "line " << l;
        // A pause after every line, the last one included.
        EXPECT_EQ(Script.Pauses, std::vector<int>(c.Lines.size(), 10));
        ExpectIdle("after the run");
        EXPECT_TRUE(Script.Boxes.empty());

        // The Help tab lists the same lines for the same macro.
        for (std::size_t l = 0; l < c.Lines.size(); ++l)
            EXPECT_TRUE(help.contains(QString(l == 0 ? "  Sends: " : "         ") +
                                      QString::fromStdString(c.Lines[l])))
                << c.Lines[l];
    }
    EXPECT_EQ(link.ReqLen, 7);
    EXPECT_EQ(std::memcmp(reqBefore, link.ReqBuf, sizeof reqBefore), 0);
}

TEST_F(DebugTab, DecimalRadixPrintsBytesInDecimal)
{
    W->rbDec->click();
    ASSERT_TRUE(W->rbDec->isChecked());
    ASSERT_FALSE(W->rbHex->isChecked()) << "Hex and Dec must form one radio group";
    W->cbDummyMacro->setCurrentIndex(1);
    RunTest();
    EXPECT_EQ(Shown(), (Texts{"Item:1  Iter:1   244,86,0,182", "Item:2  Iter:1   244,86,10,172"}));
}

TEST_F(DebugTab, WaitTextIsShownAsTypedAndPausesAsRead)
{
    struct Case {
        const char *Typed;
        int Pause;
    };
    const std::vector<Case> cases = {{"10", 10}, {"abc", 0}, {"$10", 16}, {"", 0}, {"-5", 0}, {" 7", 7}};
    W->cbDummyMacro->setCurrentIndex(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed);
        W->txtWait->setText(c.Typed);
        QString shown;
        RunTest([&](int pass) {
            if (pass == 1)
                shown = W->txtWaitMsg->text();
        });
        EXPECT_EQ(shown, QString("Waiting %1 ms").arg(c.Typed));
        EXPECT_EQ(Script.Pauses, std::vector<int>(2, c.Pause));
        EXPECT_EQ(W->reDebug->LineCount(), 2);
        EXPECT_TRUE(W->txtWaitMsg->isHidden());
    }
}

// Skip at the start of a pass: that pass still shows the frame already
// built; the next line is the following item's first, or the run ends.
TEST_F(DebugTab, SkipLeavesAnEndlessItem)
{
    struct Case {
        const char *Macro;
        int SkipAtPass;
        int StopAtPass;   // 0: the run must end by itself
        Texts Lines;
    };
    const std::vector<Case> cases = {
        {"Endless=GetBus,($01):*,ClrMalf", 4, 0,
         {"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$56,$01,$B5", "Item:2  Iter:2   $F4,$56,$01,$B5",
          "Item:2  Iter:3   $F4,$56,$01,$B5", "Item:3  Iter:1   $F4,$56,$0A,$AC"}},
        {"EndlessLast=GetBus,($01):*", 3, 0,
         {"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$56,$01,$B5",
          "Item:2  Iter:2   $F4,$56,$01,$B5"}},
        {"TwoEndless=($01):*,($02):*", 2, 4,
         {"Item:1  Iter:1   $F4,$56,$01,$B5", "Item:1  Iter:2   $F4,$56,$01,$B5", "Item:2  Iter:1   $F4,$56,$02,$B4",
          "Item:2  Iter:2   $F4,$56,$02,$B4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Macro);
        Profile({c.Macro});
        RunTest([&](int pass) {
            if (pass == c.SkipAtPass)
                W->btnDummySkip->click();
            // The safety net only acts when the run failed to end.
            if (pass == c.StopAtPass || pass > 20)
                W->btnDummyStop->click();
        });
        EXPECT_EQ(Shown(), c.Lines);
        ExpectIdle("after the run");
        EXPECT_FALSE(W->AldlLink->Macro->SkipRequested);
    }
}

// Stop, Esc and leaving the tab all act at the start of a pass: that pass
// still shows its line, then the run ends.
TEST_F(DebugTab, StopEndsARunAfterThePassInHand)
{
    struct Case {
        const char *How;
        std::function<void(TFSetup &)> Act;
        bool LeavesTab;
    };
    const std::vector<Case> cases = {
        {"Stop", [](TFSetup &w) { w.btnDummyStop->click(); }, false},
        {"Esc",
         [](TFSetup &w) {
             QWidget *focus = QApplication::focusWidget();
             QTest::keyClick(focus && w.isAncestorOf(focus) ? focus : &w, Qt::Key_Escape);
         },
         false},
        {"another tab", [](TFSetup &w) { w.tab->setCurrentWidget(w.tsAldl); }, true},
    };
    const Texts fourLines = {"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$56,$01,$B5",
                             "Item:2  Iter:2   $F4,$56,$01,$B5", "Item:2  Iter:3   $F4,$56,$01,$B5"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.How);
        Profile({"Endless=GetBus,($01):*"});
        W->tab->setCurrentWidget(W->tsDebug);
        W->btnDummyTest->setFocus();
        int passes = 0;
        RunTest([&](int pass) {
            passes = pass;
            if (pass == 4)
                c.Act(*W);
            if (pass > 20)   // a safety net only: the case under test failed
                W->btnDummyStop->click();
        });
        EXPECT_EQ(passes, 4);
        EXPECT_EQ(Shown(), fourLines);
        EXPECT_EQ(Script.Pauses.size(), 4u);
        ExpectIdle("after the run");
        if (c.LeavesTab) {
            // Coming back shows the output up to that point.
            W->tab->setCurrentWidget(W->tsDebug);
            EXPECT_EQ(Shown(), fourLines);
        }
    }
}

TEST_F(DebugTab, EnterStartsARun)
{
    W->cbDummyMacro->setCurrentIndex(1);
    W->cbDummyMacro->setFocus();
    Script.OnProcessMessages = [] { QCoreApplication::processEvents(); };
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && W->isAncestorOf(focus) ? focus : W.get(), Qt::Key_Return);
    EXPECT_EQ(Shown(), (Texts{"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$56,$0A,$AC"}));
    ExpectIdle("after the run");
}

TEST_F(DebugTab, MacroThatDoesNotCompileLeavesEverythingAsItWas)
{
    W->cbDummyMacro->setCurrentIndex(1);
    RunTest();
    const Texts before = Shown();
    ASSERT_EQ(before.size(), 2u);

    W->memMacros->setPlainText("ALDL_0=GetBus,(ALDL,Format_0):3\nClear_Malf_Codes=GetBus,NoSuchWord");
    Script.OnBox = [this](const Gui::Box &) {
        EXPECT_TRUE(W->btnDummyTest->isEnabled());
        EXPECT_FALSE(W->btnDummyStop->isEnabled());
    };
    RunTest();
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Kind, Gui::BoxKind::Plain);
    EXPECT_EQ(Script.Passes, 0);
    EXPECT_EQ(Shown(), before);
    ExpectIdle("after the refused run");
}

TEST_F(DebugTab, NoMacroShowsNothing)
{
    struct Case {
        const char *Name;
        int Index;
    };
    const std::vector<Case> cases = {{"nothing chosen", -1}, {"a macro with no items", 1}};
    Profile({"Clear_Malf_Codes=GetBus,ClrMalf", "Empty=", "ALDL_0=GetBus,(ALDL,Format_0):3"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        W->cbDummyMacro->setCurrentIndex(0);
        RunTest();
        ASSERT_EQ(W->reDebug->LineCount(), 2);

        W->cbDummyMacro->setCurrentIndex(c.Index);
        RunTest();
        EXPECT_EQ(Script.Passes, 0);
        EXPECT_EQ(W->reDebug->LineCount(), 0);
        EXPECT_TRUE(Script.Boxes.empty());
        ExpectIdle("after the empty run");
    }
}

// The 1025th line empties the pane without a notice; the lines go on from
// there with the iteration count unbroken.  Item 10 and iterations past 999
// fill their heading fields, so one blank follows each number.
TEST_F(DebugTab, PaneIsEmptiedAfterItsLimitAndTheRunGoesOn)
{
    Profile({"Long=GetBus,GetBus,GetBus,GetBus,GetBus,GetBus,GetBus,GetBus,GetBus,($01):*"});
    W->txtWait->setText("0");
    std::vector<int> countAtPass(1031, -1);
    RunTest([&](int pass) {
        if (pass <= 1030)
            countAtPass[pass] = W->reDebug->LineCount();
        if (pass == 1030)
            W->btnDummyStop->click();
    });
    EXPECT_EQ(countAtPass[1025], 1024);
    EXPECT_EQ(countAtPass[1026], 0);
    EXPECT_EQ(countAtPass[1030], 4);
    EXPECT_EQ(Shown(), (Texts{"Item:10 Iter:1017 $F4,$56,$01,$B5", "Item:10 Iter:1018 $F4,$56,$01,$B5",
                              "Item:10 Iter:1019 $F4,$56,$01,$B5", "Item:10 Iter:1020 $F4,$56,$01,$B5",
                              "Item:10 Iter:1021 $F4,$56,$01,$B5"}));
    ExpectIdle("after the run");
}

// Leaving a chatter run's tab for the Debug tab and pressing Test within one
// chatter pass runs the dry run inside that pass; the chatter run must still
// end once it gets control back.
TEST_F(DebugTab, DryRunInsideALiveRunStillStopsTheLiveRun)
{
    fakeserial::Reset();
    W->AldlLink->SetSerialApi(&fakeserial::Api());
    W->tab->setCurrentWidget(W->tsAldl);
    W->rbChatter->click();
    W->txtPktSize->setText("1");
    W->cbDummyMacro->setCurrentIndex(1);

    int livePasses = 0;
    bool inDryRun = false;
    Script.OnProcessMessages = [&] {
        QCoreApplication::processEvents();
        if (inDryRun)
            return;
        ++livePasses;
        if (livePasses == 3) {
            W->tab->setCurrentWidget(W->tsDebug);
            inDryRun = true;
            W->btnDummyTest->click();
            inDryRun = false;
        }
        if (livePasses > 20)   // a safety net only
            W->btnLiveStop->click();
    };
    W->btnLiveTest->click();
    EXPECT_EQ(livePasses, 3);
    EXPECT_EQ(Shown(), (Texts{"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$56,$0A,$AC"}));
    EXPECT_TRUE(W->btnLiveTest->isEnabled());
    EXPECT_FALSE(fakeserial::S().open);
    ExpectIdle("after both runs");
}

}   // namespace
