// The dashboard's window apart from live data: its command line, settings
// kept in the config folder and never in the working directory, a port that
// will not open, a profile or a recording refused with the reason, damaged
// and refused logs, and the plots' span (following, paused, scrolled, chosen).
#include "DashFixture.h"
#include "Drive.h"
#include "Options.h"
#include "Plot.h"
#include "Tiles.h"
#include "ValuePicker.h"

#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QMenu>
#include <QTimer>

#include <filesystem>

namespace {

void Write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// A trace of the example stream's first replies, as the writer lays it out.
std::string TraceOf(int replies)
{
    TAldl link;
    link.Radix = 16;
    const uint8_t request[] = {0xF4, 0x57, 0x01, 0x00, 0xB4};
    std::copy(std::begin(request), std::end(request), link.ReqBuf);
    link.ReqLen = 5;
    std::string text;
    for (int k = 0; k < replies; ++k) {
        // 60 data bytes: the LT1's message 0 as well, so that its profile takes them.
        uint8_t reply[AldlBufSize] = {0xF4, 0x56 + 60, 0x01, static_cast<uint8_t>(k), 0x03, 0x20};
        reply[6] = static_cast<uint8_t>(40 + k);   // Coolant: X-40
        reply[20] = 0x0E;                          // the LT1's engine speed: 2949120 / $0E10
        reply[21] = 0x10;
        const int32_t n = TAldl::AddChecksum(reply, 3 + 60);
        std::copy(reply, reply + n, link.ReplyBuf);
        link.ReplyLen = n;
        text += "Send: " + link.SentText() + "\r\nRecv: " + link.RecvText() + "\r\n";
    }
    return text;
}

} // namespace

class DashWindowTest : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void settingsLiveInTheConfigFolder();
    void portThatDoesNotOpenSaysWhy();
    void settingsSavedAsUtf16AreRefusedNotACrash();
    void profileThatDoesNotLoadKeepsTheOneInUse();
    void recordingRefused_data();
    void recordingRefused();
    void damagedAndRefusedLogs();
    void plotsFollowPauseScrollAndZoom();
    void recordedDrivePlaysOnItsClock();
};

void DashWindowTest::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");   // -1: options given
    QTest::addColumn<QString>("said");  // what the options hold, or a piece of the text
    QTest::addRow("none") << QStringList{} << -1 << "|||0|";
    QTest::addRow("stream, port, connect") << QStringList{"--stream", "A274", "--port", "2", "--connect"} << -1
                                           << "A274||2|1|";
    QTest::addRow("profile and a log") << QStringList{"--profile", "my.ald", "drive.alt"} << -1 << "|my.ald||0|drive.alt";
    QTest::addRow("port by the number text rule") << QStringList{"--port", "$0A"} << -1 << "|||0|"
                                                                                             "|10";
    QTest::addRow("port 0") << QStringList{"--port", "0"} << 2 << "a port number from 1 to 255, not \"0\"";
    QTest::addRow("port 256") << QStringList{"--port", "256"} << 2 << "a port number from 1 to 255";
    QTest::addRow("no number") << QStringList{"--port", "one"} << 2 << "not \"one\"";
    QTest::addRow("two profiles") << QStringList{"--stream", "A274", "--profile", "x.ald"} << 2 << "give one";
    QTest::addRow("empty stream") << QStringList{"--stream", ""} << 2 << "an empty profile name";
    QTest::addRow("two logs") << QStringList{"a.alt", "b.alt"} << 2 << "one log at a time";
    QTest::addRow("log and connect") << QStringList{"--connect", "a.alt"} << 2 << "leave out --connect";
    QTest::addRow("unknown") << QStringList{"--speed"} << 2 << "Unknown option 'speed'";
    QTest::addRow("help") << QStringList{"--help"} << 0 << "--stream <NAME>";
    // The program by its name, not the name this test runs under.
    QTest::addRow("help names the program") << QStringList{"--help"} << 0 << "Usage: brivano-dashboard [options] [LOG]\n";
    QTest::addRow("version") << QStringList{"--version"} << 0 << "brivano-dashboard ";
}

void DashWindowTest::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, said);
    const TParsedOptions p = ParseDashOptions(QStringList{QStringLiteral("brivano-dashboard")} + args);
    if (status >= 0) {
        QVERIFY(!p.Options);
        QCOMPARE(p.Status, status);
        QVERIFY2(p.Text.contains(said), qPrintable(p.Text));
        if (status == 2)
            QVERIFY(p.Text.startsWith(QStringLiteral("brivano-dashboard: ")) &&
                    p.Text.endsWith(QStringLiteral("Try brivano-dashboard --help.\n")));
        return;
    }
    QVERIFY(p.Options);
    const TDashOptions &o = *p.Options;
    // "stream|profile|port|connect|log", the port last when the row gives it apart
    QString shown = QStringList{o.Stream, o.Profile, o.Port, o.Connect ? "1" : "0", o.Log}.join(u'|');
    if (said.contains(QStringLiteral("||10")))
        QCOMPARE(o.Port, QStringLiteral("10"));
    else
        QCOMPARE(shown, said);
}

void DashWindowTest::settingsLiveInTheConfigFolder()
{
    DashCase c;
    QDir::setCurrent(c.Dir.path());
    const std::string dashmere = "[PORT]\r\nport=7\r\nbaud=1200\r\n";
    Write(c.Path("Dashmere.ini"), dashmere);
    {
        TDashWindow w;   // the settings file where QStandardPaths says
        QCOMPARE(w.cbPort->currentText(), QStringLiteral("1"));   // not the working directory's 7
        QVERIFY(w.ChooseProfileFile(QStringLiteral(EXAMPLE_PROFILE)));
        w.ChoosePort(QStringLiteral("3"));
        // Battery joins the first plot, picked in the plot's list of values.
        QTimer::singleShot(0, [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *picker = qobject_cast<TValuePicker *>(top); picker && picker->isVisible()) {
                    picker->Pick(QStringLiteral("Battery"), true);
                    picker->accept();
                }
        });
        w.Plots->Plots.front()->btnValues->click();
        w.Plots->rbLast15->click();
    }
    const std::string ini = Slurp(c.Path("config/brivano/dashboard.ini"));
    QVERIFY2(ini.find("port=3") != std::string::npos, ini.c_str());
    QVERIFY2(ini.find("Profile=" EXAMPLE_PROFILE) != std::string::npos, ini.c_str());
    QCOMPARE(Slurp(c.Path("Dashmere.ini")), dashmere);
    QVERIFY(!std::filesystem::exists(c.Path("vs.ald")));

    TDashWindow again;
    QCOMPARE(again.cbPort->currentText(), QStringLiteral("3"));
    QVERIFY(again.Values() && again.Values()->Size() == 13);
    // Engine speed and throttle, then coolant and MAP, as the plots start; and Battery.
    QCOMPARE(again.Plots->Layout(), (std::vector<std::vector<std::size_t>>{{0, 3, 5}, {1, 4}}));
    QVERIFY(again.Plots->rbLast15->isChecked());
    QCOMPARE(again.Plots->Window(), 900);
}

// Notepad's "Unicode": the window still opens, says why, and starts from the defaults.
void DashWindowTest::settingsSavedAsUtf16AreRefusedNotACrash()
{
    DashCase c;
    const std::string text = "[PORT]\r\nport=4\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char ch : text)
        utf16 += std::string{ch, '\0'};
    std::ofstream(c.Path("dashboard.ini"), std::ios::binary) << utf16;
    TDashWindow w(QString::fromStdString(c.Path("dashboard.ini")));
    QCOMPARE(c.Script.Boxes.size(), std::size_t(1));
    QVERIFY2(c.Script.Boxes[0].Text.contains(QStringLiteral("UTF-16")), qPrintable(c.Script.Boxes[0].Text));
    QCOMPARE(w.cbPort->currentText(), QStringLiteral("1"));
}

void DashWindowTest::portThatDoesNotOpenSaysWhy()
{
    DashCase c;
    std::filesystem::create_directories(c.Path("config/brivano/ports"));
    std::filesystem::create_symlink(c.Path("gone"), c.Path("config/brivano/ports/com4"));
    TDashWindow &w = c.Make();
    w.ChoosePort(QStringLiteral("4"));
    const QString device = QStringLiteral("Port 4 is %1: no such device: %2 is not there")
                               .arg(QString::fromStdString(c.Path("config/brivano/ports/com4")),
                                    QString::fromStdString(c.Path("gone")));
    QVERIFY2(w.lblDevice->text().startsWith(device), qPrintable(w.lblDevice->text()));
    QVERIFY(w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 20000);
    QTRY_COMPARE(c.Script.Boxes.size(), std::size_t(1));
    const QString box = c.Script.Boxes[0].Text;
    QVERIFY2(box.startsWith(QStringLiteral("Error: 20003")), qPrintable(box));
    QVERIFY2(box.contains(device), qPrintable(box));
    QVERIFY2(!box.contains(QStringLiteral("Windows")) && !box.contains(QStringLiteral("com port")), qPrintable(box));
    QVERIFY(w.btnConnect->isEnabled() && !w.btnStop->isEnabled());
}

void DashWindowTest::profileThatDoesNotLoadKeepsTheOneInUse()
{
    DashCase c;
    TDashWindow &w = c.Make();
    Write(c.Path("bad.ald"), "[VALUES]\nRpm=$01, 1-2, X*, rpm\n");
    QVERIFY(!w.ChooseProfileFile(QString::fromStdString(c.Path("bad.ald"))));
    QCOMPARE(c.Script.Boxes.size(), std::size_t(1));
    // The file and its line, not the line within the section.
    QVERIFY2(c.Script.Boxes[0].Text.startsWith(QString::fromStdString(c.Path("bad.ald")) + QStringLiteral(" line 2 - Value: Rpm")),
             qPrintable(c.Script.Boxes[0].Text));
    QCOMPARE(w.cbProfile->currentText(), QStringLiteral("vs.ald"));
    QCOMPARE(w.Values()->Size(), std::size_t(13));
    QCOMPARE(w.Tiles->Tiles().size(), std::size_t(13));

    QVERIFY(!w.ChooseProfileFile(QString::fromStdString(c.Path("missing.ald"))));
    QVERIFY(c.Script.Boxes.back().Text.startsWith(QStringLiteral("Cannot read the profile ")));
    QVERIFY(!w.ChooseStream(QStringLiteral("Z999")));
    QVERIFY2(c.Script.Boxes.back().Text.contains(QStringLiteral("(there are A")) &&
                 c.Script.Boxes.back().Text.contains(QStringLiteral(", A274")),
             qPrintable(c.Script.Boxes.back().Text));
    QCOMPARE(w.Values()->Size(), std::size_t(13));
}

void DashWindowTest::recordingRefused_data()
{
    QTest::addColumn<QString>("answer");   // typed into the dialog; "DIR/" the case's folder
    QTest::addColumn<QString>("said");
    QTest::addRow("a folder") << "DIR/folder.alt" << "Cannot record the trace DIR/folder.alt: it is not a file.";
    QTest::addRow("a folder for the CSV") << "DIR/other" << "Cannot record the CSV file DIR/other.csv: it is not a file.";
    QTest::addRow("the profile") << "DIR/profile.alt" << "Cannot record the trace DIR/profile.alt: it is a file the dashboard reads.";
    QTest::addRow("the settings") << "DIR/settings" << "Cannot record the CSV file DIR/settings.csv: it is a file the dashboard reads.";
}

void DashWindowTest::recordingRefused()
{
    QFETCH(QString, answer);
    QFETCH(QString, said);
    DashCase c;
    // A settings file whose name a recording's CSV could take.
    TDashWindow &w = c.Make("500", "settings.csv");
    const QString dir = c.Dir.path();
    std::filesystem::create_directory(c.Path("folder.alt"));
    std::filesystem::create_directory(c.Path("other.csv"));
    std::filesystem::copy_file(EXAMPLE_PROFILE, c.Path("profile.alt"));
    QVERIFY(w.ChooseProfileFile(dir + QStringLiteral("/profile.alt")));
    const std::string settings = Slurp(c.Path("settings.csv"));
    c.Script.Boxes.clear();
    c.Script.Answers.push_back(Gui::Answer::Yes);   // replace what is there
    c.Script.SaveAnswers.push_back(QString(answer).replace(QStringLiteral("DIR"), dir));
    w.btnRecord->click();
    QCOMPARE(c.Script.Boxes.size(), std::size_t(2));   // replace? then why not
    QCOMPARE(c.Script.Boxes.back().Text, QString(said).replace(QStringLiteral("DIR"), dir));
    QVERIFY(!w.btnRecord->isChecked());
    QCOMPARE(w.lblRecording->text(), QStringLiteral("Not recording"));
    QCOMPARE(Slurp(c.Path("profile.alt")), Slurp(EXAMPLE_PROFILE));
    QCOMPARE(Slurp(c.Path("settings.csv")), settings);
}

void DashWindowTest::damagedAndRefusedLogs()
{
    DashCase c;
    TDashWindow &w = c.Make();
    // Three replies, then a reply line cut short in the middle of a byte list.
    Write(c.Path("cut.alt"), TraceOf(3) + "Send: $F4,$57,$01,$00,$B4\r\nRecv: $F4,$95,$01,$0");
    QVERIFY(w.OpenLog(QString::fromStdString(c.Path("cut.alt"))));
    QCOMPARE(w.Played()->Rows().size(), std::size_t(3));
    QCOMPARE(c.Script.Boxes.size(), std::size_t(1));
    QVERIFY2(c.Script.Boxes[0].Text.startsWith(QStringLiteral("cut.alt is damaged; the drive is shown up to line 8: ")),
             qPrintable(c.Script.Boxes[0].Text));
    w.SetCursor(2);
    QCOMPARE(w.Tiles->Tiles()[1]->lblValue->text(), QStringLiteral("2.0"));   // Coolant 42 - 40, °C to a tenth
    QCOMPARE(w.lblCursor->text(), QStringLiteral("reply 3 of 3 (exchange 3 of 3)"));

    // Another profile reads the drive again with its own values.
    QVERIFY2(w.ChooseStream(QStringLiteral("A274")), qPrintable(c.Script.Boxes.back().Text));
    QVERIFY(w.Played());
    QCOMPARE(w.Played()->Rows().size(), std::size_t(3));
    QCOMPARE(c.Script.Boxes.size(), std::size_t(2));
    QCOMPARE(c.Script.Boxes[1].Text, c.Script.Boxes[0].Text);
    const auto engineSpeed = std::find_if(w.Tiles->Tiles().begin(), w.Tiles->Tiles().end(),
                                          [](TValueTile *t) { return t->lblName->text() == QStringLiteral("EngineSpeed"); });
    QVERIFY(engineSpeed != w.Tiles->Tiles().end());
    QCOMPARE((*engineSpeed)->lblValue->text(), QStringLiteral("819"));   // rpm whole

    // A reply log keeps no requests: values of one message cannot be told apart.
    c.Script.Boxes.clear();
    Write(c.Path("replies.alb"), std::string("\xF4\x56\x08\xAE", 4));
    QVERIFY(!w.OpenLog(QString::fromStdString(c.Path("replies.alb"))));
    QCOMPARE(c.Script.Boxes.size(), std::size_t(1));
    QVERIFY2(c.Script.Boxes[0].Text.contains(QStringLiteral("message")), qPrintable(c.Script.Boxes[0].Text));
    QCOMPARE(w.Played()->Rows().size(), std::size_t(3));   // the drive shown stays

    QVERIFY(!w.OpenLog(QString::fromStdString(c.Path("none.alt"))));
    QCOMPARE(c.Script.Boxes.size(), std::size_t(2));
}

// The plots' span over a session of 1000 s: following the end, held while
// paused, scrolled back, chosen by a drag, and a drive opened whole.
void DashWindowTest::plotsFollowPauseScrollAndZoom()
{
    TValues values;
    values.Compile({"Rpm=$01, 1-2, , rpm", "Coolant=$01, 3, X-40, °C"});
    std::vector<TSeries> series(2);
    for (int s = 0; s <= 1000; ++s) {
        series[0].Add(s, 800 + s);
        series[1].Add(s, s % 100);
    }
    TPlotArea plots;
    plots.resize(900, 600);
    plots.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plots));
    plots.SetValues(values, {});
    QCOMPARE(plots.Layout(), (std::vector<std::vector<std::size_t>>{{0, 1}}));
    plots.SetSource(&series, TPlotArea::TMode::Live);
    const auto span = [&] { return std::pair(plots.SpanStart(), plots.SpanEnd()); };

    plots.Refresh(100);
    QCOMPARE(span(), std::pair(0.0, 300.0));   // five minutes, the line growing from the left
    plots.Refresh(1000);
    QCOMPARE(span(), std::pair(700.0, 1000.0));
    plots.rbLast1->click();
    QCOMPARE(span(), std::pair(940.0, 1000.0));
    plots.btnPause->click();
    plots.Refresh(1100);
    QCOMPARE(span(), std::pair(940.0, 1000.0));
    QCOMPARE(plots.btnPause->text(), QStringLiteral("Live"));
    plots.sbTime->setValue(0);   // tenths of a second
    QCOMPARE(span(), std::pair(0.0, 60.0));

    // The pointer over a plot reads every plot's values there.
    QCoreApplication::processEvents();   // the chart laid out
    TChartView *view = plots.Plots.front()->View;
    QVERIFY(view->chart()->plotArea().width() > 300);
    QTest::mouseMove(view->viewport(), QPoint(view->PixelAt(20.5), 50));
    QCOMPARE(plots.Plots.front()->lblReadout->text(), QStringLiteral("0:20.5   Rpm 820 rpm   Coolant 20 °C"));

    plots.sbTime->setValue(plots.sbTime->maximum());
    QCOMPARE(span(), std::pair(1040.0, 1100.0));
    plots.btnPause->click();   // live again
    plots.Refresh(1200);
    QCOMPARE(span(), std::pair(1140.0, 1200.0));

    // A drag across a plot shows that span and pauses; the right button twice as much.
    const int a = view->PixelAt(1150), b = view->PixelAt(1170);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(a, 50));
    QTest::mouseMove(view->viewport(), QPoint(b, 50));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(b, 50));
    QVERIFY(plots.Paused());
    QVERIFY2(std::abs(plots.SpanStart() - 1150) < 1 && std::abs(plots.SpanEnd() - 1170) < 1,
             qPrintable(QStringLiteral("%1..%2").arg(plots.SpanStart()).arg(plots.SpanEnd())));
    const double mid = (plots.SpanStart() + plots.SpanEnd()) / 2, width = plots.SpanEnd() - plots.SpanStart();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(a, 50));
    QCOMPARE(plots.SpanEnd() - plots.SpanStart(), 2 * width);
    QCOMPARE((plots.SpanStart() + plots.SpanEnd()) / 2, mid);

    // A drive opens whole; a click puts the cursor there.
    plots.SetSource(&series, TPlotArea::TMode::Drive);
    plots.Refresh(1000);
    QCOMPARE(span(), std::pair(0.0, 1000.0));
    QVERIFY(!plots.btnPause->isVisible() && plots.btnWhole->isVisible());
    QVERIFY(plots.Plots.front()->lblReadout->text().isEmpty());
    double chosen = -1;
    connect(&plots, &TPlotArea::CursorChosen, this, [&](double x) { chosen = x; });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->PixelAt(250), 50));
    QVERIFY2(std::abs(chosen - 250) < 2, qPrintable(QString::number(chosen)));
    plots.ShowSpan(100, 200);
    plots.btnWhole->click();
    QCOMPARE(span(), std::pair(0.0, 1000.0));
}

QTEST_MAIN(DashWindowTest)
// A drive recorded with its CSV: the replies stand at the CSV's times, "go
// to time" finds them, the plots and the cursor read minutes and seconds;
// a CSV that is not the trace's leaves the drive on its exchanges.
void DashWindowTest::recordedDrivePlaysOnItsClock()
{
    DashCase c;
    TDashWindow &w = c.Make();
    constexpr int Replies = 300;
    Write(c.Path("drive.alt"), TraceOf(Replies));
    // Every 0.7 s, as the recording's CSV gives them (the values need not be read).
    std::string csv = CsvHeader(*w.Values(), *w.Codes());
    for (int k = 0; k < Replies; ++k)
        csv += SecondsText(k * 700) + std::string(w.Values()->Size(), ',') + (w.Codes()->Empty() ? "" : ",") + "\r\n";
    Write(c.Path("drive.csv"), csv);
    QVERIFY(w.OpenLog(QString::fromStdString(c.Path("drive.alt"))));
    QVERIFY2(c.Script.Boxes.empty(), qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));
    QVERIFY(w.Played()->Timed());
    QCOMPARE(w.Played()->End(), (Replies - 1) * 0.7);

    const struct {
        const char *Text;
        int Row;   // the last reply at or before it
    } goes[] = {{"2:37", 224},   {"2:36.8", 224}, {"2:36.79", 223}, {"157", 224},
                {"0:00:10", 14}, {"0", 0},        {"59:00", Replies - 1}};
    for (const auto &go : goes) {
        w.txtGoTo->setText(QString::fromLatin1(go.Text));
        QTest::keyClick(w.txtGoTo, Qt::Key_Return);
        QVERIFY2(w.sldCursor->value() == go.Row, qPrintable(QStringLiteral("%1: row %2").arg(go.Text).arg(w.sldCursor->value())));
    }
    w.GoToTime(QStringLiteral("2:37"));
    QCOMPARE(w.lblCursor->text(), QStringLiteral("reply 225 of 300 (2:36.8 of 3:29.3)"));
    QCOMPARE(w.Plots->Where(157.25), QStringLiteral("2:37.2"));
    QCOMPARE(w.Plots->Plots[0]->Chart->axes(Qt::Horizontal)[0]->titleText(), QStringLiteral("time of the drive"));
    const QStringList labels = qobject_cast<QCategoryAxis *>(w.Plots->Plots[0]->Chart->axes(Qt::Horizontal)[0])->categoriesLabels();
    QVERIFY2(labels.contains(QStringLiteral("1:00")) && labels.contains(QStringLiteral("3:00")), qPrintable(labels.join(' ')));

    for (const char *wrong : {"2:60", "abc", "1:2:3:4", "-5", ""}) {
        c.Script.Boxes.clear();
        QVERIFY(!w.GoToTime(QString::fromLatin1(wrong)));
        QCOMPARE(c.Script.Boxes.size(), std::size_t(1));
        QVERIFY2(c.Script.Boxes[0].Text.contains(QStringLiteral("such as 2:37")), qPrintable(c.Script.Boxes[0].Text));
    }
    QCOMPARE(w.sldCursor->value(), 224);

    // A CSV of another drive (a row short): no row is put at a time it did not come.
    Write(c.Path("drive.csv"), csv.substr(0, csv.rfind("\r\n", csv.size() - 3) + 2));
    QVERIFY(w.OpenLog(QString::fromStdString(c.Path("drive.alt"))));
    QVERIFY(!w.Played()->Timed());
    QVERIFY(w.GoToTime(QStringLiteral("157")));
    QCOMPARE(w.lblCursor->text(), QStringLiteral("reply 157 of 300 (exchange 157 of 300)"));
}

#include "DashWindowTest.moc"
