// The ALDL tab's live runs, driven by the window's own controls, against the
// simulated module on a pseudo-terminal mapped as port 1.
#include "ConfigHome.h"
#include "WindowFixture.h"
#include "harness.h"

#include "TrafficPane.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>
#include <functional>

using Gui::BoxKind;

namespace {

// Colours the pane is expected to use: silver for what was sent, green for a good reply, red for
// an error line, maroon for the parts of a failed exchange listed under it, aqua for a notice.
const QColor Silver(192, 192, 192);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor Maroon(128, 0, 0);
const QColor Aqua(0, 255, 255);

// The names the macros are written with. The example profile's style is kept:
// BlockStart+BlockLength, repeated BlockIters times, asks at $C000, $C040 and $C080.
const std::vector<std::string> HelpWords = {"GetBus=$00",   "ALDL=$01",         "Format_0=$00",
                                            "ClrMalf=$0a",  "BlockMode=$02",    "BlockStart=$C000",
                                            "BlockLength=$40", "BlockIters=3",  "Dump=$03"};

// One row of the pane, text and colour together, so a case can check both by the same index.
struct Line {
    QString Text;
    QColor Color;
};

// One case: a folder, the port map, the box script, the module and the window.
struct Live {
    // Declared before Config, whose initializer uses its path, and so also removed after
    // everything that lives inside the folder.
    WorkDir Dir;
    ConfigHome Config{(Dir.Path() + "/config").toStdString()};
    Gui::Script Script;
    std::unique_ptr<ecmsim::harness::SimProcess> Sim;
    std::unique_ptr<TFSetup> W;

    std::string Path(const char *name) const { return (Dir.Path() + "/" + name).toStdString(); }

    // Takes the arguments by value because the port, the image path and the config folder are the
    // same in every case and are added here. The module gets the same config folder as the window,
    // which is how both agree on what port 1 is.
    void StartSim(std::vector<std::string> args)
    {
        // The old module must end before the new one starts. Assigning a new pointer alone would
        // construct the second while the first still held the port.
        Sim.reset();
        args.insert(args.end(), {"--port", "1", "--dump-image", Path("image.bin")});
        Sim = std::make_unique<ecmsim::harness::SimProcess>(
            ECMSIM_BINARY, args, ecmsim::harness::SimProcess::Env{{"XDG_CONFIG_HOME", Path("config")}});
        // Waiting here keeps a case from pressing Test before the module is there to answer.
        QVERIFY2(Sim->waitReady(true).has_value(), "the simulator did not start");
    }

    TFSetup &Make(const std::vector<std::string> &macros = {})
    {
        W = std::make_unique<TFSetup>();
        Open(*W);
        // Generous time-outs: they only end broken exchanges on a busy machine.
        W->txtT1->setText("200");
        W->txtT2->setText("20");
        W->txtT3->setText("500");
        Gui::SetMemoLines(W->memWords, HelpWords);
        Gui::SetMemoLines(W->memMacros, macros);
        // Comes after both memos are filled, because ChooseMacro then picks a macro by its
        // position in the list given here, counted from 0.
        W->AdvertiseMacros();
        return *W;
    }
    ~Live()
    {
        // The window goes before the module it may be talking to, and both go while Script, which
        // the window's run calls into, still exists.
        W.reset();
        Sim.reset();
    }

    // Takes the number of rows from LineCount and not from the split text, since splitting an
    // empty string gives one empty entry. An empty pane therefore yields an empty vector.
    std::vector<Line> Lines() const
    {
        std::vector<Line> out;
        const QStringList texts = W->reScan->Text().split('\n');
        for (int i = 0; i < W->reScan->LineCount(); ++i)
            out.push_back({texts.value(i), W->reScan->LineColor(i)});
        return out;
    }
    QStringList Texts() const
    {
        QStringList out;
        for (const Line &l : Lines())
            out << l.Text;
        return out;
    }
    // Presses Stop at the start of pass n (counted from 1) of the next run.
    void StopAtPass(int n)
    {
        // The count goes back to 0 so that n refers to the next run even when an earlier one has
        // already counted passes. The test for equality makes Stop go down once.
        Script.Passes = 0;
        Script.OnProcessMessages = [this, n] {
            if (Script.Passes == n)
                W->btnLiveStop->click();
        };
    }
    void ChooseMacro(int index)
    {
        W->rbMacro->click();
        W->cbLiveMacro->setCurrentIndex(index);
    }
    void Command(const QString &text)
    {
        // The mode is chosen before the text is set, and the text is the whole message: the caller
        // writes the checksum into it.
        W->rbCmd->click();
        W->txtCmd->setText(text);
    }
    // What the window must look like after a run, however it ended: a new run can be started, Skip
    // and Stop have nothing to act on, and the settings are open again.
    void CheckIdle() const
    {
        QVERIFY(W->btnLiveTest->isEnabled());
        QVERIFY(!W->btnLiveSkip->isEnabled());
        QVERIFY(!W->btnLiveStop->isEnabled());
        QVERIFY(W->gbAldl->isEnabled());
        QVERIFY(W->btnDefault->isEnabled());
    }
};

// Converts to unsigned bytes, so that values from $80 up compare with the protocol's constants and
// do not turn negative.
std::vector<uint8_t> Bytes(const std::string &path)
{
    const std::string s = ReadFile(path);
    return {s.begin(), s.end()};
}

} // namespace

// Each slot builds its own Live, so no case sees another's folder, module or window. Qt Test calls
// commandFaults once for each row that commandFaults_data adds.
class LiveTest : public QObject {
    Q_OBJECT

private slots:
    void commandRun();
    void commandFaults_data();
    void commandFaults();
    void commandTooLongIsNotSent();
    void macroRunOfTheHelpExamples();
    void failedStepDoesNotStopTheMacro();
    void stopIsSeenAtTheNextPass();
    void skipOnAnEndlessLastItem();
    void chatterLogs();
    void radixSwitchedMidRun();
    void portThatDoesNotOpenKeepsThePreviousRun();
    void lineLimitLeavesOnlyTheNotice();
    void eepromImageFromAnAlbLog();
    void logWriteFailureEndsTheRunCleanly();
    // Faults on the link
    void moduleGoesAwayDuringChatter();
    void moduleGoesAwayDuringAMacro();
    void settingsTheDeviceRefuses();
    void portAlreadyOpenElsewhere();
    void lateRepliesCostOnlyTheirOwnExchanges();
};

void LiveTest::commandRun()
{
    Live f;
    f.StartSim({});
    TFSetup &w = f.Make();
    // The last byte brings the sum to a multiple of 256: $F4 + $56 + $00 + $B6 = $200, whose low
    // byte is 0.
    f.Command("$F4,$56,$00,$B6");
    // The click returns when the run is over, so the pane and the buttons can be checked on the
    // next line without waiting.
    w.btnLiveTest->click();
    QCOMPARE(f.Script.Texts(BoxKind::Plain), QStringList());
    const auto lines = f.Lines();
    QCOMPARE(lines.size(), size_t(2));
    QCOMPARE(lines[0].Text, QString("Send: $F4,$56,$00,$B6"));
    QCOMPARE(lines[0].Color, Silver);
    QCOMPARE(lines[1].Text, QString("Recv: $F4,$56,$00,$B6"));
    QCOMPARE(lines[1].Color, Green);
    QVERIFY(w.txtErrors->isHidden());
    QCOMPARE(f.Script.Passes, 0);   // a command run processes no messages
    f.CheckIdle();
}

// Each row holds a fault for the module and the six lines the pane must then show: the request,
// the error, and the exchange taken apart into echo, head, data and checksum.
void LiveTest::commandFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("lines");
    const QString sent = "Send: $F4,$58,$02,$C0,$00,$F2";
    const QString echo = "Echo: $F4,$58,$02,$C0,$00,$F2";
    // The number after the fault's name says how often it strikes: 1 is every request, 2 every
    // second one. The "$" before the star demands that a checksum byte is shown, though its value
    // is free.
    QTest::newRow("bad checksum") << "bad-checksum:1"
                                  << QStringList{sent, "Error: Invalid Checksum", echo, "Head: $F4,$96,$02",
                                                 "Data: *", "CSum: $*"};
    // The checksum is the last byte of a reply, so one that is cut short has some data to show but
    // an empty checksum line.
    QTest::newRow("short") << "short:1"
                           << QStringList{sent, "Error: Reply message is short by: 32 bytes", echo,
                                          "Head: $F4,$96,$02", "Data: *", "CSum: "};
    // The head is shown with the offending byte in it, here $F5 for $F4. Nothing after it is
    // listed, so data and checksum stay empty.
    QTest::newRow("wrong id") << "wrong-id:1"
                              << QStringList{sent, "Error: Invalid message ID received: $F5", echo,
                                             "Head: $F5,$96,$02", "Data: ", "CSum: "};
    QTest::newRow("wrong mode") << "wrong-mode:1"
                                << QStringList{sent, "Error: Reply mode: $03 is different to request mode: $02", echo,
                                               "Head: $F4,$96,$03", "Data: ", "CSum: "};
    // $56 is the length byte of a message without data, as in $F4,$56,$00,$B6. A reply with $55
    // therefore claims $55 - $56 = -1 data bytes, which prints as $FFFFFFFF in 32-bit hexadecimal.
    QTest::newRow("bad length") << "bad-length:1"
                                << QStringList{sent, "Error: Reply length: $FFFFFFFF(-1) is invalid", echo,
                                               "Head: $F4,$55,$02", "Data: ", "CSum: "};
    // Not even the echo came back, so all four parts are empty and the error speaks of the echo,
    // not of the reply.
    QTest::newRow("silence") << "silence:1"
                             << QStringList{sent, "Error: Request was not echoed", "Echo: ", "Head: ", "Data: ",
                                            "CSum: "};
}

void LiveTest::commandFaults()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, lines);
    Live f;
    f.StartSim({"--fault", fault.toStdString()});
    TFSetup &w = f.Make();
    f.Command("$F4,$58,$02,$C0,$00,$F2");
    w.btnLiveTest->click();
    const auto got = f.Lines();
    // Compared before the loop, which indexes both lists by the same i.
    QCOMPARE(int(got.size()), lines.size());
    // One colour for each of the six lines, in order. A row with more lines would run past this
    // array.
    const QColor colors[] = {Silver, Red, Maroon, Maroon, Maroon, Maroon};
    for (int i = 0; i < lines.size(); ++i) {
        // A trailing "*" stands for bytes that vary (the module's memory).
        if (lines[i].endsWith('*'))
            QVERIFY2(got[i].Text.startsWith(lines[i].chopped(1)), qPrintable(got[i].Text));
        else
            QCOMPARE(got[i].Text, lines[i]);
        QCOMPARE(got[i].Color, colors[i]);
    }
    QVERIFY(w.txtErrors->isVisible());
    QCOMPARE(w.txtErrors->text(), QString("Errors: 1"));
    QCOMPARE(w.ErrorCount, 1);
    f.CheckIdle();
}

void LiveTest::commandTooLongIsNotSent()
{
    Live f;
    f.StartSim({});
    TFSetup &w = f.Make();
    QStringList bytes;
    // 300 bytes are 44 more than the 256 that fit, so the list must be refused before a request is
    // shown or sent.
    for (int i = 0; i < 300; ++i)
        bytes << "$00";
    f.Command(bytes.join(','));
    w.btnLiveTest->click();
    QCOMPARE(f.Script.Texts(BoxKind::Error), QStringList{"The byte list has 300 bytes; at most 256 fit."});
    QCOMPARE(f.Texts(), QStringList());
    f.CheckIdle();
    // The port was closed: a second run opens it again and works.
    f.Command("$F4,$56,$00,$B6");
    w.btnLiveTest->click();
    QCOMPARE(f.Texts(), (QStringList{"Send: $F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6"}));
}

void LiveTest::macroRunOfTheHelpExamples()
{
    Live f;
    f.StartSim({"--baud", "115200"});
    TFSetup &w = f.Make({"ALDL_0=GetBus,(ALDL,Format_0):3", "Clear_Malf_Codes=GetBus,ClrMalf",
                         "Get_64_Bytes=GetBus,(BlockMode,BlockStart+BlockLength):BlockIters"});
    // Index 1 is Clear_Malf_Codes: two steps, each with a request line and a reply line, so four
    // lines in all.
    f.ChooseMacro(1);
    w.btnLiveTest->click();
    QCOMPARE(f.Texts(), (QStringList{"$F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6", "$F4,$56,$0A,$AC",
                                     "Recv: $F4,$56,$0A,$AC"}));
    const auto lines = f.Lines();
    QCOMPARE(lines[0].Color, Silver);
    QCOMPARE(lines[1].Color, Green);
    QCOMPARE(f.Script.Pauses, (std::vector<int>{10, 10}));   // the default wait after every step

    // The second run replaces the first one's lines. GetBus and three blocks make four steps,
    // hence eight lines, with requests at the even indices and replies at the odd ones.
    f.ChooseMacro(2);
    w.btnLiveTest->click();
    const QStringList texts = f.Texts();
    QCOMPARE(texts.size(), 8);
    QCOMPARE(texts[0], QString("$F4,$56,$00,$B6"));
    QCOMPARE(texts[2], QString("$F4,$58,$02,$C0,$00,$F2"));
    QCOMPARE(texts[4], QString("$F4,$58,$02,$C0,$40,$B2"));
    QCOMPARE(texts[6], QString("$F4,$58,$02,$C0,$80,$72"));
    // The image the module wrote at start. An address is used directly as the offset into it, so
    // block 1 begins at 0xC000 + 64.
    const auto image = Bytes(f.Path("image.bin"));
    for (int block = 0; block < 3; ++block) {
        QString expected = "Recv: $F4,$96,$02";
        // Starts with the three head bytes: $F4 + $96 + $02 = $18C, kept as $8C. The 64 data bytes
        // are added below, modulo 256.
        uint8_t sum = 0xF4 + 0x96 + 0x02;
        for (int i = 0; i < 64; ++i) {
            const uint8_t b = image[0xC000 + block * 64 + i];
            expected += QString::asprintf(",$%02X", b);
            sum += b;
        }
        // The checksum is the negated sum, which makes the whole reply add up to 0. A sum of $8C,
        // for example, would need $74.
        expected += QString::asprintf(",$%02X", uint8_t(-sum));
        QCOMPARE(texts[3 + 2 * block], expected);
    }
    QCOMPARE(w.ErrorCount, 0);
    f.CheckIdle();
}

void LiveTest::failedStepDoesNotStopTheMacro()
{
    Live f;
    // Every second request gets a bad checksum, so GetBus passes and the three ALDL requests fail,
    // pass and fail.
    f.StartSim({"--baud", "115200", "--fault", "bad-checksum:2"});
    TFSetup &w = f.Make({"ALDL_0=GetBus,(ALDL,Format_0):3"});
    f.ChooseMacro(0);
    w.txtWait->setText("-5");
    w.btnLiveTest->click();
    const QStringList texts = f.Texts();
    // Four steps: every second one fails and shows its six lines; the run goes on.
    QCOMPARE(texts.size(), 2 + 6 + 2 + 6);
    QCOMPARE(texts[2], QString("$F4,$57,$01,$00,$B4"));
    QCOMPARE(texts[3], QString("Error: Invalid Checksum"));
    QVERIFY(texts[4].startsWith("Echo: "));
    QCOMPARE(texts[8], QString("$F4,$57,$01,$00,$B4"));
    QVERIFY(texts[9].startsWith("Recv: "));
    QVERIFY(texts[15].startsWith("CSum: $"));
    QCOMPARE(w.txtErrors->text(), QString("Errors: 2"));
    // A negative wait pauses 0 ms.
    QCOMPARE(f.Script.Pauses, (std::vector<int>{0, 0, 0, 0}));
}

void LiveTest::stopIsSeenAtTheNextPass()
{
    Live f;
    f.StartSim({"--baud", "115200"});
    // The star repeats the item without end, so nothing but Stop can finish this run.
    TFSetup &w = f.Make({"Endless=($00):*"});
    f.ChooseMacro(0);
    f.StopAtPass(3);
    w.btnLiveTest->click();
    // Stop pressed while pass 3 runs: that pass still sends its request.
    QCOMPARE(f.Texts(), (QStringList{"$F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6", "$F4,$56,$00,$B6",
                                     "Recv: $F4,$56,$00,$B6", "$F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6"}));
    // -1 means that no macro is selected any more: the run has ended the macro and not just left
    // the loop.
    QCOMPARE(w.AldlLink->Macro->CurMacro, -1);
    f.CheckIdle();
}

void LiveTest::skipOnAnEndlessLastItem()
{
    Live f;
    f.StartSim({"--baud", "115200"});
    TFSetup &w = f.Make({"M=ClrMalf,($00):*"});
    f.ChooseMacro(0);
    // Pass 1 sends ClrMalf and passes 2 to 4 the endless item. No item follows it, so the Skip on
    // pass 4 also ends the run, without a Stop.
    f.Script.OnProcessMessages = [&] {
        if (f.Script.Passes == 4)
            w.btnLiveSkip->click();
    };
    w.btnLiveTest->click();
    const QStringList texts = f.Texts();
    // The frame built before the Skip is still sent.
    QCOMPARE(texts.size(), 8);
    QCOMPARE(texts[0], QString("$F4,$56,$0A,$AC"));
    QCOMPARE(texts[6], QString("$F4,$56,$00,$B6"));
    // The request was used up, so it cannot skip an item of the next macro run.
    QVERIFY(!w.AldlLink->Macro->SkipRequested);
    f.CheckIdle();
}

void LiveTest::chatterLogs()
{
    // The extension chooses the log's form: the .alg file is checked as lines of text, the .alb
    // file as the raw bytes received.
    for (const char *name : {"chatter.alg", "chatter.alb"}) {
        Live f;
        f.StartSim({"--chatter", "5", "--baud", "115200"});
        TFSetup &w = f.Make();
        // The answer must be queued before the click on the log box, because that click is what
        // asks for the file name.
        f.Script.SaveAnswers.push_back(QString::fromStdString(f.Path(name)));
        w.chkLog->click();
        QCOMPARE(w.AldlLink->LogFileName, f.Path(name));
        w.rbChatter->click();
        w.txtPktSize->setText("7");
        // Tested with >= because the case needs enough packets, not an exact number. What was
        // received is counted from the pane afterwards.
        f.Script.OnProcessMessages = [&] {
            if (w.reScan->LineCount() >= 20)
                w.btnLiveStop->click();
        };
        w.btnLiveTest->click();
        // The log is closed before it is read back below, so the comparison sees the finished
        // file.
        w.AldlLink->CloseLog();

        std::string received;
        // Rebuilds the received bytes from the pane: mid(6) cuts off "Recv: " and TextToBytes
        // turns the rest back into bytes, so pane and log are checked against each other.
        for (const QString &line : f.Texts()) {
            QVERIFY2(line.startsWith("Recv: $"), qPrintable(line));
            uint8_t buf[256];
            const int n = TAldl::TextToBytes(line.mid(6).toStdString(), buf);
            received.append(reinterpret_cast<char *>(buf), n);
        }
        QVERIFY(f.Texts().size() >= 20);
        if (std::string(name).ends_with(".alg")) {
            std::string expected;
            for (int i = 0; i < f.Texts().size(); ++i)
                expected += "\r\n";
            QCOMPARE(ReadFile(f.Path(name)), expected);   // a chatter packet has no data part
        } else {
            QCOMPARE(ReadFile(f.Path(name)), received);
        }
    }
}

void LiveTest::radixSwitchedMidRun()
{
    Live f;
    f.StartSim({"--baud", "115200"});
    TFSetup &w = f.Make({"Endless=($00):*"});
    f.ChooseMacro(0);
    // The switch on pass 2 shows from that pass's request on. Lines already in the pane keep their
    // radix, so $F4,$56,$00,$B6 stands above 244,86,0,182.
    f.Script.OnProcessMessages = [&] {
        if (f.Script.Passes == 2)
            w.rbDec->click();
        if (f.Script.Passes == 3)
            w.btnLiveStop->click();
    };
    w.btnLiveTest->click();
    QCOMPARE(f.Texts(), (QStringList{"$F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6", "244,86,0,182", "Recv: 244,86,0,182",
                                     "244,86,0,182", "Recv: 244,86,0,182"}));
}

void LiveTest::portThatDoesNotOpenKeepsThePreviousRun()
{
    Live f;
    // Silence makes the first run fail, which leaves both lines and an error count behind for the
    // second attempt to preserve.
    f.StartSim({"--fault", "silence:1"});
    TFSetup &w = f.Make();
    f.Command("$F4,$56,$00,$B6");
    w.btnLiveTest->click();
    const QStringList before = f.Texts();
    QCOMPARE(w.txtErrors->text(), QString("Errors: 1"));

    // Port 7 is mapped to a path that does not exist, so it has an entry but opening it fails.
    std::filesystem::create_symlink(f.Path("nothing"), f.Path("config") + "/brivano/ports/com7");
    w.cbPort->setCurrentText("7");
    w.btnLiveTest->click();
    const QStringList boxes = f.Script.Texts(BoxKind::Plain);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("Error: 20003 Can't create connection to com port."), qPrintable(boxes[0]));
    QCOMPARE(f.Texts(), before);
    QCOMPARE(w.txtErrors->text(), QString("Errors: 1"));
    QVERIFY(w.txtErrors->isVisible());
    QCOMPARE(w.ErrorCount, 1);
    f.CheckIdle();
}

void LiveTest::lineLimitLeavesOnlyTheNotice()
{
    Live f;
    f.StartSim({"--flood", "--baud", "115200"});
    TFSetup &w = f.Make();
    w.rbChatter->click();
    w.txtPktSize->setText("1");
    QStringList afterClear;
    int most = 0;
    // Watches the line count at each pass. A drop back to 1 after more than one line means the
    // pane was just cleared, and its content is kept at that moment.
    f.Script.OnProcessMessages = [&] {
        most = std::max(most, w.reScan->LineCount());
        if (afterClear.isEmpty() && w.reScan->LineCount() == 1 && most > 1)
            afterClear = f.Texts();
        // Runs on until two packets follow the notice, so that lines[1] below exists and shows the
        // run went on after the clearing.
        if (!afterClear.isEmpty() && w.reScan->LineCount() >= 3)
            w.btnLiveStop->click();
    };
    w.btnLiveTest->click();
    QCOMPARE(most, 1024);   // in chatter the pane never holds more than 1025 lines
    QCOMPARE(afterClear, QStringList{"Info: 1024 lines reached, cleared display log"});
    const auto lines = f.Lines();
    QCOMPARE(lines[0].Color, Aqua);
    QVERIFY(lines[1].Text.startsWith("Recv: $"));
    QCOMPARE(lines[1].Color, Green);
}

void LiveTest::eepromImageFromAnAlbLog()
{
    Live f;
    f.StartSim({"--baud", "115200"});
    // 32 KB in 512 blocks of 64 bytes, one mode-2 request each.
    TFSetup &w = f.Make({"ReadEprom=GetBus,(BlockMode,$8000+BlockLength):512"});
    f.ChooseMacro(0);
    w.txtWait->setText("0");
    f.Script.SaveAnswers.push_back(QString::fromStdString(f.Path("eprom.alb")));
    w.chkLog->click();
    w.btnLiveTest->click();
    w.AldlLink->CloseLog();
    QCOMPARE(w.ErrorCount, 0);

    const auto log = Bytes(f.Path("eprom.alb"));
    const auto image = Bytes(f.Path("image.bin"));
    // A reply is 3 head bytes, 64 data bytes and a checksum, 68 in all: 4 + 512 * 68 = 34820.
    QCOMPARE(log.size(), size_t(4 + 512 * 68));   // the GetBus echo, then 512 replies
    std::vector<uint8_t> rebuilt;
    // Starts behind the 4 bytes of the GetBus echo and steps from reply to reply.
    for (std::size_t at = 4; at < log.size(); at += 68) {
        QCOMPARE(log[at], uint8_t(0xF4));
        QCOMPARE(log[at + 2], uint8_t(0x02));
        // Summed over all 68 bytes, checksum included, an intact reply gives 0.
        QCOMPARE(TAldl::Checksum(&log[at], 68), uint8_t(0));
        // Bytes 3 to 66 of the reply are the data. The end iterator, at + 67, points at the
        // checksum and leaves it out.
        rebuilt.insert(rebuilt.end(), log.begin() + at + 3, log.begin() + at + 67);
    }
    // 512 * 64 = 32768 bytes, which must equal the image from 0x8000 to its end, so order and
    // completeness are checked together.
    QVERIFY(rebuilt == std::vector<uint8_t>(image.begin() + 0x8000, image.end()));
}

void LiveTest::logWriteFailureEndsTheRunCleanly()
{
    Live f;
    f.StartSim({"--baud", "115200"});
    TFSetup &w = f.Make({"Endless=($00):*"});
    // A log on a full device: every write fails.
    std::filesystem::create_symlink("/dev/full", f.Path("full.alt"));
    f.Script.Answers.push_back(Gui::Answer::Yes);   // replace the existing file
    f.Script.SaveAnswers.push_back(QString::fromStdString(f.Path("full.alt")));
    w.chkLog->click();
    QCOMPARE(w.AldlLink->LogFileName, f.Path("full.alt"));
    f.ChooseMacro(0);
    w.btnLiveTest->click();
    const QStringList errors = f.Script.Texts(BoxKind::Error);
    // The macro is endless, yet there is one box: the first failed write ends the run instead of
    // reporting again on each pass.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains("No space left on device"), qPrintable(errors[0]));
    f.CheckIdle();
    QCOMPARE(w.AldlLink->Macro->CurMacro, -1);
    // The port is closed again: another run opens it.
    w.AldlLink->CloseLog();
    f.Command("$F4,$56,$00,$B6");
    w.btnLiveTest->click();
    QCOMPARE(f.Texts(), (QStringList{"Send: $F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6"}));
}

void LiveTest::moduleGoesAwayDuringChatter()
{
    Live f;
    f.StartSim({"--chatter", "5", "--baud", "115200"});
    TFSetup &w = f.Make();
    w.rbChatter->click();
    w.txtPktSize->setText("7");
    int killedAt = 0;
    // killedAt is both the flag that the module is gone and the pass at which it went, so the kill
    // happens once.
    f.Script.OnProcessMessages = [&] {
        if (!killedAt && w.reScan->LineCount() >= 3) {
            // SIGKILL gives the module no chance to close down in order, and waitExit makes sure
            // it is gone before the run reads again.
            f.Sim->signal(SIGKILL);
            f.Sim->waitExit();
            killedAt = f.Script.Passes;
        }
        // Waits for three errors to show that chatter goes on after a failed read and leaves the
        // ending to the user.
        if (killedAt && w.ErrorCount >= 3)
            w.btnLiveStop->click();
        if (f.Script.Passes > 100000)
            w.btnLiveStop->click();   // a broken run must still end
    };
    w.btnLiveTest->click();
    QVERIFY(killedAt > 0);
    QVERIFY(w.ErrorCount >= 3);
    const QStringList texts = f.Texts();
    QVERIFY2(texts.last().startsWith("Error: Can't read from COM port."), qPrintable(texts.last()));
    QCOMPARE(f.Lines().back().Color, Red);
    QCOMPARE(w.txtErrors->text(), QString("Errors: %1").arg(w.ErrorCount));
    f.CheckIdle();
    // A lost link is reported in the pane and the error count, never by a box that would halt the
    // run.
    QVERIFY(f.Script.Boxes.empty());
}

void LiveTest::moduleGoesAwayDuringAMacro()
{
    Live f;
    f.StartSim({"--baud", "115200"});
    TFSetup &w = f.Make({"Twenty=($00):20"});
    f.ChooseMacro(0);
    // Pass 6 begins after five complete steps, so the sixth request is the first to find no
    // module: 20 - 5 = 15 failures.
    f.Script.OnProcessMessages = [&] {
        if (f.Script.Passes == 6) {
            f.Sim->signal(SIGKILL);
            f.Sim->waitExit();
        }
    };
    w.btnLiveTest->click();
    // Five steps went through; every later one fails on its own and the macro runs to its end.
    QCOMPARE(w.ErrorCount, 15);
    const QStringList texts = f.Texts();
    QCOMPARE(texts.size(), 5 * 2 + 15 * 6);
    QCOMPARE(texts[10], QString("$F4,$56,$00,$B6"));
    QVERIFY2(texts[11].startsWith("Error: "), qPrintable(texts[11]));
    f.CheckIdle();
    QCOMPARE(w.AldlLink->Macro->CurMacro, -1);
}

void LiveTest::settingsTheDeviceRefuses()
{
    Live f;
    f.StartSim({});
    TFSetup &w = f.Make();
    w.cbData->setCurrentText("4");   // offered, but no serial line has 4 data bits
    f.Command("$F4,$56,$00,$B6");
    w.btnLiveTest->click();
    const QStringList boxes = f.Script.Texts(BoxKind::Plain);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("Error: 20007 Can't build Device Control Block."), qPrintable(boxes[0]));
    QCOMPARE(f.Texts(), QStringList());
    f.CheckIdle();
    // The library had kept the port open; the run released it.
    w.cbData->setCurrentText("8");
    w.btnLiveTest->click();
    QCOMPARE(f.Texts(), (QStringList{"Send: $F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6"}));
}

void LiveTest::portAlreadyOpenElsewhere()
{
    Live f;
    f.StartSim({});
    TFSetup &w = f.Make();
    // Another program holds the port, as serial programs do.
    const std::string entry = f.Path("config") + "/brivano/ports/com1";
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    const int other = ::open(entry.c_str(), O_RDWR | O_NOCTTY);
    QVERIFY(other >= 0);
    // A flock belongs to the open file description, so this one stands in the window's way
    // although both are in one process. LOCK_NB makes the case fail at once, not hang, if the lock
    // is already taken.
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    f.Command("$F4,$56,$00,$B6");
    w.btnLiveTest->click();
    const QStringList boxes = f.Script.Texts(BoxKind::Plain);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("Error: 20003 Can't create connection to com port."), qPrintable(boxes[0]));
    f.CheckIdle();
    ::close(other);
    // Closing the descriptor dropped the lock, so the same command now goes through with no other
    // change.
    w.btnLiveTest->click();
    QCOMPARE(f.Texts(), (QStringList{"Send: $F4,$56,$00,$B6", "Recv: $F4,$56,$00,$B6"}));
}

// The module numbers its replies (the data stream's first byte) and answers
// every tenth request 300 ms late, past the time-outs: the late exchange
// fails, and no later exchange takes an old reply for its own.
void LiveTest::lateRepliesCostOnlyTheirOwnExchanges()
{
    Live f;
    f.StartSim({"--fault", "late:10:300"});
    TFSetup &w = f.Make({"Stream=($01,$00):*"});
    // Shorter than the values Make sets. The waits must run out before the 300 ms delay is over,
    // or the late reply would still count as on time.
    w.txtT1->setText("100");
    w.txtT2->setText("10");
    w.txtT3->setText("150");
    f.ChooseMacro(0);
    // Stop on pass 41 still lets that pass finish, which gives 41 exchanges, with requests 10, 20,
    // 30 and 40 among them.
    f.StopAtPass(41);
    w.btnLiveTest->click();
    int failed = 0;
    int passed = 0;
    int last = -1;
    for (const QString &line : f.Texts()) {
        // Adds 1 for an error line and 0 otherwise. A failed exchange has one such line, so this
        // counts exchanges.
        failed += line.startsWith("Error: ");
        if (!line.startsWith("Recv: "))
            continue;
        ++passed;
        bool ok = false;
        // Field 3 follows ID, length and mode and is the first data byte. mid(1) drops the "$", so
        // "$0A" is read as 10.
        const int counter = line.mid(6).split(',').value(3).mid(1).toInt(&ok, 16);
        QVERIFY2(ok, qPrintable(line));
        // The counter wraps at 256; 41 replies never reach that far from 0.
        QVERIFY2(counter > last, qPrintable(QString("reply %1 after reply %2").arg(counter).arg(last)));
        last = counter;
    }
    QCOMPARE(passed + failed, 41);
    // At least one failure proves that the delay struck. The upper limit is twice the four late
    // requests, which leaves room for a slow machine.
    QVERIFY2(failed >= 1 && failed <= 8, qPrintable(QString("%1 failed").arg(failed)));
}

// The class is defined in this .cpp file, so the moc output has to be included below it, where the
// class is complete.
QTEST_MAIN(LiveTest)
#include "LiveTest.moc"
