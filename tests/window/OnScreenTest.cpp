// What a run has written must be on screen whenever the run blocks the
// window: in a pause and in every port read.  The hooks answer nothing
// meanwhile (no events are processed), so only what the run itself rendered
// and painted before blocking can be seen, as for a user of a frozen window.
#include "TrafficPane.h"
#include "RunFixture.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QGroupBox>
#include <QHideEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTextDocument>

#include <functional>

namespace {

// The serial double with a look at the window before every read.
std::function<void()> BeforeRead;

int WatchedRead(unsigned char *buf, int count)
{
    if (BeforeRead)
        BeforeRead();
    return fakeserial::Api().scRead(buf, count);
}

const SerialApi &WatchedApi()
{
    static SerialApi api = [] {
        SerialApi a = fakeserial::Api();
        a.scRead = WatchedRead;
        return a;
    }();
    return api;
}

// Follows one pane: whether its document changed since it was last painted.
class ScreenWatch : public QObject {
public:
    explicit ScreenWatch(TrafficPane *pane) : Pane(pane)
    {
        pane->viewport()->installEventFilter(this);
        connect(pane->document(), &QTextDocument::contentsChanged, this, [this] { Unpainted = true; });
    }

    // The lines of the rendered document (not those still gathered).
    QStringList Rendered() const
    {
        if (Pane->document()->isEmpty())
            return {};
        return Pane->document()->toPlainText().split(u'\n');
    }

    // The pane's own count of lines appended (rendered or not), and the
    // lines on screen: the run's lines so far, all of them, painted.
    void ExpectShowsAllSoFar(const QStringList &wholeRun, const QString &where) const
    {
        const int appended = Pane->LineCount();
        QVERIFY2(appended <= wholeRun.size(), qPrintable(where));
        QCOMPARE(Rendered(), wholeRun.mid(0, appended));
        QVERIFY2(!Unpainted, qPrintable(where + ": rendered but not painted"));
    }

    bool Unpainted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            Unpainted = false;
        return false;
    }

private:
    TrafficPane *Pane;
};

// Follows controls: which changed (enabled or disabled; hidden, which leaves
// its parent to paint) and have not been painted since.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::initializer_list<QWidget *> widgets)
    {
        for (QWidget *w : widgets) {
            w->installEventFilter(this);
            w->parentWidget()->installEventFilter(this);
        }
    }
    QStringList Unpainted() const
    {
        QStringList names;
        for (const QWidget *w : Changed)
            names << w->objectName();
        return names;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::EnabledChange)
            Changed.insert(w);
        else if (event->type() == QEvent::Hide && !static_cast<QHideEvent *>(event)->spontaneous())
            Changed.insert(w->parentWidget());
        else if (event->type() == QEvent::Paint)
            Changed.remove(w);
        return false;
    }

private:
    QSet<QWidget *> Changed;
};

struct Screen {
    RunWindow R;
    Gui::Script &Script = R.F.Script;
    std::unique_ptr<ScreenWatch> Watch;

    TFSetup &Make(TrafficPane *TFSetup::*pane)
    {
        TFSetup &w = R.Make({"ALDL_0=GetBus,(ALDL,Format_0):3", "Clear_Malf_Codes=GetBus,ClrMalf"}, WatchedApi());
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&w)); }();
        QCoreApplication::processEvents();
        Watch = std::make_unique<ScreenWatch>(w.*pane);
        // From here on the window answers nothing while a run lasts.
        Script.OnProcessMessages = [] {};
        return w;
    }
    ~Screen() { BeforeRead = nullptr; }
};

// Replies for ALDL_0: GetBus, then three mode-1 frames.
void QueueAldl0Replies()
{
    fakeserial::Queue({0xF4, 0x56, 0x00, 0xB6});
    for (int i = 0; i < 3; ++i)
        fakeserial::Queue({0xF4, 0x56, 0x01, 0xB5});
}

} // namespace

class OnScreenTest : public QObject {
    Q_OBJECT

private slots:
    void dryRunPauses();
    void liveMacroReadsAndPauses();
    void commandRead();
    void quietChatterRead();
    void compileErrorOverEmptyPane();
    void nestedRunEnd_data();
    void nestedRunEnd();
};

// A second Test: pass 1's pause shows its one line, not the first run's.
void OnScreenTest::dryRunPauses()
{
    Screen s;
    TFSetup &w = s.Make(&TFSetup::reDebug);
    w.tab->setCurrentWidget(w.tsDebug);
    w.cbDummyMacro->setCurrentIndex(0);
    const QStringList run = {"Item:1  Iter:1   $F4,$56,$00,$B6", "Item:2  Iter:1   $F4,$57,$01,$00,$B4",
                             "Item:2  Iter:2   $F4,$57,$01,$00,$B4", "Item:2  Iter:3   $F4,$57,$01,$00,$B4"};
    w.btnDummyTest->click();
    QCOMPARE(w.reDebug->Text().split(u'\n'), run);

    QList<QStringList> atPause;
    s.Script.OnPause = [&](int ms) {
        QCOMPARE(ms, 3000);
        s.Watch->ExpectShowsAllSoFar(run, QString("pause %1").arg(atPause.size() + 1));
        atPause << s.Watch->Rendered();
    };
    w.btnDummyTest->click();
    QCOMPARE(atPause.size(), 4);
    for (int pass = 0; pass < 4; ++pass)
        QCOMPARE(atPause[pass], run.mid(0, pass + 1));
}

// Every read of every exchange starts with the request and all before it on
// screen; so does every pause.  The previous run's lines are gone from the
// screen at the first read.
void OnScreenTest::liveMacroReadsAndPauses()
{
    Screen s;
    TFSetup &w = s.Make(&TFSetup::reScan);
    w.rbMacro->click();
    w.cbLiveMacro->setCurrentIndex(0);
    const QStringList run = {"$F4,$56,$00,$B6",     "Recv: $F4,$56,$00,$B6", "$F4,$57,$01,$00,$B4",
                             "Recv: $F4,$56,$01,$B5", "$F4,$57,$01,$00,$B4", "Recv: $F4,$56,$01,$B5",
                             "$F4,$57,$01,$00,$B4", "Recv: $F4,$56,$01,$B5"};
    QueueAldl0Replies();
    w.btnLiveTest->click();
    QCOMPARE(w.reScan->Text().split(u'\n'), run);

    QueueAldl0Replies();
    QStringList atFirstRead;
    int reads = 0;
    int pauses = 0;
    BeforeRead = [&] {
        ++reads;
        s.Watch->ExpectShowsAllSoFar(run, QString("read %1").arg(reads));
        if (reads == 1)
            atFirstRead = s.Watch->Rendered();
    };
    s.Script.OnPause = [&](int) {
        ++pauses;
        s.Watch->ExpectShowsAllSoFar(run, QString("pause %1").arg(pauses));
        QCOMPARE(s.Watch->Rendered(), run.mid(0, 2 * pauses));
    };
    w.btnLiveTest->click();
    QCOMPARE(reads, 8);   // header and checksum of four replies
    QCOMPARE(pauses, 4);
    QCOMPARE(atFirstRead, QStringList{"$F4,$56,$00,$B6"});
    QCOMPARE(w.reScan->Text().split(u'\n'), run);
}

void OnScreenTest::commandRead()
{
    Screen s;
    TFSetup &w = s.Make(&TFSetup::reScan);
    w.rbCmd->click();
    w.txtCmd->setText("$F4,$56,$00,$B6");
    fakeserial::Queue({0xF4, 0x56, 0x00, 0xB6});
    w.btnLiveTest->click();

    const QStringList run = {"Send: $F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6"};
    fakeserial::Queue({0xF4, 0x56, 0x00, 0xB6});
    int reads = 0;
    BeforeRead = [&] {
        ++reads;
        s.Watch->ExpectShowsAllSoFar(run, QString("read %1").arg(reads));
        QCOMPARE(s.Watch->Rendered(), run.mid(0, 1));
    };
    w.btnLiveTest->click();
    QCOMPARE(reads, 2);
    QCOMPARE(w.reScan->Text().split(u'\n'), run);
}

// Packets that come back full mean a streaming link, whose next read returns
// at once; a read after a short or empty one may block for its time-outs, so
// it starts with every packet on screen.
void OnScreenTest::quietChatterRead()
{
    Screen s;
    TFSetup &w = s.Make(&TFSetup::reScan);
    w.rbChatter->click();
    w.txtPktSize->setText("4");
    const QStringList run = {"Recv: $01,$02,$03,$04", "Recv: $05,$06,$07,$08", "Recv: $09,$0A"};
    fakeserial::Queue({1, 2, 3, 4});
    fakeserial::Queue({5, 6, 7, 8});
    fakeserial::Queue({9, 10});

    int reads = 0;
    int checked = 0;
    BeforeRead = [&] {
        ++reads;
        // Reads 1, 4 (after the short third packet) and on (after nothing).
        if (reads == 1 || reads >= 4) {
            ++checked;
            s.Watch->ExpectShowsAllSoFar(run, QString("read %1").arg(reads));
        }
        if (reads == 4)
            QCOMPARE(s.Watch->Rendered(), run);
    };
    s.Script.OnProcessMessages = [&] {
        if (s.Script.Passes == 6)
            w.btnLiveStop->click();
    };
    w.btnLiveTest->click();
    QCOMPARE(reads, 6);
    QCOMPARE(checked, 4);
    QCOMPARE(w.reScan->Text().split(u'\n'), run);
}

// The pane is emptied when the port opens, before the macros are compiled:
// a compile error's box shows over the empty pane, not the last run's lines.
void OnScreenTest::compileErrorOverEmptyPane()
{
    Screen s;
    TFSetup &w = s.Make(&TFSetup::reScan);
    w.rbMacro->click();
    w.cbLiveMacro->setCurrentIndex(1);
    fakeserial::Queue({0xF4, 0x56, 0x00, 0xB6});
    fakeserial::Queue({0xF4, 0x56, 0x0A, 0xAC});
    w.btnLiveTest->click();
    QCOMPARE(w.reScan->Text().split(u'\n').size(), 4);

    w.memMacros->setPlainText("Clear_Malf_Codes=GetBus,NoSuchWord");
    QStringList underTheBox = {"not shown"};
    s.Script.OnBox = [&](const Gui::Box &) {
        underTheBox = s.Watch->Rendered();
        QVERIFY2(!s.Watch->Unpainted, "emptied but not painted");
    };
    w.btnLiveTest->click();
    QCOMPARE(s.Script.Boxes.size(), std::size_t(1));
    QCOMPARE(underTheBox, QStringList());
    QVERIFY(fakeserial::S().written.size() == 8);   // the first run's two frames only
}

void OnScreenTest::nestedRunEnd_data()
{
    QTest::addColumn<bool>("liveInside");
    QTest::newRow("dry run inside a live pass") << false;
    QTest::newRow("live run inside a dry pass") << true;
}

// A run started inside another's pass (its tab left, the other tab's start
// pressed) ends; the outer pass then goes on to block in a read or a pause.
// By then the inner run's buttons (and the dry run's "Waiting" text, now
// hidden) are painted as idle.
void OnScreenTest::nestedRunEnd()
{
    QFETCH(bool, liveInside);
    Screen s;
    TFSetup &w = s.Make(liveInside ? &TFSetup::reDebug : &TFSetup::reScan);
    w.rbMacro->click();
    w.cbLiveMacro->setCurrentIndex(0);
    w.cbDummyMacro->setCurrentIndex(liveInside ? 0 : 1);
    QWidget *outerPage = liveInside ? w.tsDebug : w.tsAldl;
    QWidget *innerPage = liveInside ? w.tsAldl : w.tsDebug;
    QPushButton *outerStart = liveInside ? w.btnDummyTest : w.btnLiveTest;
    QPushButton *innerStart = liveInside ? w.btnLiveTest : w.btnDummyTest;
    w.tab->setCurrentWidget(outerPage);
    QCoreApplication::processEvents();
    const PaintWatch watch = liveInside ? PaintWatch{w.btnLiveTest, w.btnLiveSkip, w.btnLiveStop, w.gbAldl}
                                        : PaintWatch{w.btnDummyTest, w.btnDummySkip, w.btnDummyStop, w.txtWaitMsg};

    int outerPasses = 0;
    bool inInner = false, innerEnded = false, checked = false;
    s.Script.OnProcessMessages = [&] {
        if (inInner || ++outerPasses != 2)
            return;
        w.tab->setCurrentWidget(innerPage);   // stops the outer run after this pass
        inInner = true;
        innerStart->click();
        inInner = false;
        innerEnded = true;
    };
    auto blocks = [&] {
        if (!innerEnded || checked)
            return;
        checked = true;
        QCOMPARE(watch.Unpainted(), QStringList());
    };
    BeforeRead = blocks;
    s.Script.OnPause = [&](int) { blocks(); };
    outerStart->click();
    QVERIFY(checked);
    QCOMPARE(outerPasses, 2);
}

QTEST_MAIN(OnScreenTest)
#include "OnScreenTest.moc"
