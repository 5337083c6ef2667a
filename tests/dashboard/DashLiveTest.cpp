// The dashboard against the simulated module: what its tiles and plots show
// is exactly what the module's engine model sent, a recording holds every
// reply, and Stop ends a read that would wait for minutes.
#include "DashFixture.h"
#include "Plot.h"
#include "Tiles.h"
#include "ValueOutput.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include <QPushButton>

#include <csignal>
#include <filesystem>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::size_t Column(const TValues &values, const std::string &name)
{
    for (std::size_t i = 0; i < values.Size(); ++i)
        if (values.Defs()[i].Name == name)
            return i;
    return values.Size();
}

// The module goes as a USB adapter pulled out does: its port map entry
// names a device that is not there (so port 1 does not fall back to a
// serial port of the machine), then the module ends.
void Unplug(DashCase &c)
{
    const std::string entry = c.Path("config/brivano/ports/com1");
    std::filesystem::remove(entry + ".new");
    std::filesystem::create_symlink("/dev/pts/999999", entry + ".new");
    std::filesystem::rename(entry + ".new", entry);
    c.Sim->signal(SIGTERM);
    QCOMPARE(c.Sim->waitExit(), std::optional<int>(0));
}

} // namespace

class DashLiveTest : public QObject {
    Q_OBJECT
private slots:
    void tilesAndPlotsShowWhatTheModuleSent();
    void stopEndsAReadThatWouldWaitForMinutes();
    void playedBackTraceShowsItsCsvRowAtTheCursor();
    void streamProfileShowsEveryMessagesValuesAndTheCodesSet();
    void moduleGoneIsShownLostAndTheRunReconnectsWhenItIsBack();
    void lateRepliesLeaveTheValuesShownInStep();
};

void DashLiveTest::tilesAndPlotsShowWhatTheModuleSent()
{
    DashCase c;
    QVERIFY(c.StartSim({"--record", c.Path("sent.txt")}));
    TDashWindow &w = c.Make();
    QVERIFY(w.Values() && w.Values()->Size() == 13);
    QVERIFY(w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(w.Live()->Board().Rows() >= 30, 30000);
    w.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 20000);
    c.Sim->signal(SIGTERM);
    QCOMPARE(c.Sim->waitExit(), std::optional<int>(0));
    QVERIFY2(c.Script.Boxes.empty(), qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));

    const auto sent = ReadRecord(c.Path("sent.txt"));
    const std::size_t rows = w.Live()->Board().Rows();
    // A Stop may cut the last reply off after the module sent it.
    QVERIFY2(rows == sent.size() || rows + 1 == sent.size(),
             qPrintable(QStringLiteral("%1 rows shown, %2 sent").arg(rows).arg(sent.size())));

    // Every point of every plot, the whole session in view.
    w.Plots->ShowSpan(0, w.Live()->Board().LastAt() + 1);
    int plotted = 0;
    for (TPlot *plot : w.Plots->Plots)
        for (std::size_t i : plot->Shown()) {
            const QList<QPointF> points = plot->DrawnPoints(i);
            const std::string name = w.Values()->Defs()[i].Name;
            QCOMPARE(static_cast<std::size_t>(points.size()), rows);
            for (std::size_t k = 0; k < rows; ++k)
                QVERIFY2(points[static_cast<qsizetype>(k)].y() == sent[k].at(name),
                         qPrintable(QStringLiteral("%1, reply %2: %3 drawn, %4 sent")
                                        .arg(QString::fromStdString(name))
                                        .arg(k)
                                        .arg(points[static_cast<qsizetype>(k)].y())
                                        .arg(sent[k].at(name))));
            ++plotted;
        }
    QCOMPARE(plotted, 4);

    // Every tile: the last value, and the lowest and highest of all that came.
    w.RefreshViews();
    for (TValueTile *tile : w.Tiles->Tiles()) {
        const QString name = tile->lblName->text();
        const std::size_t i = Column(*w.Values(), name.toStdString());
        double low = sent[0].at(name.toStdString()), high = low;
        for (std::size_t k = 0; k < rows; ++k) {
            low = std::min(low, sent[k].at(name.toStdString()));
            high = std::max(high, sent[k].at(name.toStdString()));
        }
        const TValueTrack &track = w.Live()->Board().Tiles()[i];
        QCOMPARE(track.Last(), sent[rows - 1].at(name.toStdString()));
        QCOMPARE(track.Lowest(), low);
        QCOMPARE(track.Highest(), high);
        QCOMPARE(tile->lblValue->text(), tile->Format(track.Last()));   // rounded by its unit
    }
}

// The fifth request gets no echo and no reply, and a read may wait ten
// minutes: Stop ends it long before, the port is free again, and the trace
// and CSV being recorded hold every exchange up to the one cut short.
void DashLiveTest::stopEndsAReadThatWouldWaitForMinutes()
{
    DashCase c;
    QVERIFY(c.StartSim({"--fault", "silence:5"}));
    TDashWindow &w = c.Make("600000");
    c.Script.SaveAnswers.push_back(QString::fromStdString(c.Path("drive.alt")));
    w.btnRecord->click();   // before Connect: records from the first exchange
    QCOMPARE(c.Script.SaveDialogs, 1);
    QVERIFY(w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(w.Runner().Exchanges() == 5, 30000);
    QCOMPARE(w.Live()->Board().Rows(), std::size_t(3));   // the first step reads mode 0
    QVERIFY(w.Runner().Recording());
    w.Stop();
    // A bound against a hang, far below the time-out the read was given.
    QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 20000);
    QVERIFY2(c.Script.Boxes.empty(), qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));
    QCOMPARE(w.lblErrors->text(), QStringLiteral("Errors: 1 (last: Error: Request was not echoed)"));
    QCOMPARE(w.lblRecording->text(), QStringLiteral("Not recording"));
    QVERIFY(!w.btnRecord->isChecked());

    // The port is closed: its device can be locked again.
    const int fd = ::open(c.Path("config/brivano/ports/com1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);

    // Four passed exchanges and the one cut short, each whole.
    const std::vector<std::string> trace = Split(Slurp(c.Path("drive.alt")), '\n');
    QCOMPARE(trace.size(), std::size_t(4 * 2 + 6));
    for (std::size_t i = 0; i < trace.size(); ++i)
        QVERIFY2(trace[i].ends_with("\r"), trace[i].c_str());
    for (std::size_t i = 0; i < 8; i += 2) {
        QVERIFY(trace[i].starts_with("Send: $F4,"));
        QVERIFY(trace[i + 1].starts_with("Recv: $F4,"));
    }
    QVERIFY(trace[8].starts_with("Sent: $F4,$57,$01,$00,"));
    QCOMPARE(trace[9], std::string("Error: Request was not echoed\r"));
    QCOMPARE(trace[13], std::string("CSum: \r"));
    const std::vector<std::string> csv = Split(Slurp(c.Path("drive.csv")), '\n');
    QCOMPARE(csv.size(), std::size_t(1 + 3));
    QVERIFY(csv[0].starts_with("Time (s),EngineSpeed (rpm),"));
}

// A drive recorded live, then played back: wherever the cursor stands (moved
// by the arrow keys, Page Down, End, Home or a click on a plot), every tile
// shows the value of the CSV row written for that reply, and the plots hold
// every row.
void DashLiveTest::playedBackTraceShowsItsCsvRowAtTheCursor()
{
    DashCase c;
    QVERIFY(c.StartSim({}));
    TDashWindow &w = c.Make();
    QVERIFY(w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(w.Live()->Board().Rows() >= 2, 30000);
    c.Script.SaveAnswers.push_back(QString::fromStdString(c.Path("drive")));   // the suffix comes with the dialog
    w.btnRecord->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Runner().Recording(), 20000);
    const std::size_t before = w.Live()->Board().Rows();
    QTRY_VERIFY_WITH_TIMEOUT(w.Live()->Board().Rows() >= before + 150, 60000);
    w.btnRecord->click();   // the recording ends, the run goes on
    QTRY_VERIFY_WITH_TIMEOUT(!w.Runner().Recording(), 20000);
    w.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 20000);

    std::vector<std::vector<std::string>> csv;
    for (const std::string &line : Split(Slurp(c.Path("drive.csv")), '\n'))
        csv.push_back(Split(line.substr(0, line.size() - 1), ','));   // without the CR
    QVERIFY(csv.size() > 150);
    const std::size_t rows = csv.size() - 1;

    QVERIFY(w.OpenLog(QString::fromStdString(c.Path("drive.alt"))));
    QVERIFY2(c.Script.Boxes.empty(), qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));
    QVERIFY(w.Played());
    QCOMPARE(w.Played()->Rows().size(), rows);
    QVERIFY(w.timeLine->isVisible() || !w.isVisible());

    const auto expectRow = [&](std::size_t k) {
        for (std::size_t i = 0; i < w.Tiles->Tiles().size(); ++i) {
            const std::string &cell = csv[k + 1][i + 1];
            const QString shown = cell.empty() ? QStringLiteral("--") : w.Tiles->Tiles()[i]->Format(std::stod(cell));
            if (w.Tiles->Tiles()[i]->lblValue->text() != shown)
                return QStringLiteral("row %1, %2: %3 shown, %4 in the CSV")
                    .arg(k)
                    .arg(w.Tiles->Tiles()[i]->lblName->text(), w.Tiles->Tiles()[i]->lblValue->text(), shown);
        }
        return QString();
    };
    QCOMPARE(expectRow(0), QString());
    const struct {
        Qt::Key Key;
        std::size_t Row;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1},    {Qt::Key_PageDown, 101},
                 {Qt::Key_End, rows - 1}, {Qt::Key_Right, rows - 1}, {Qt::Key_PageUp, rows - 101},
                 {Qt::Key_Home, 0}, {Qt::Key_Left, 0}};
    for (const auto &step : steps) {
        QTest::keyClick(&w, step.Key);
        QCOMPARE(w.sldCursor->value(), static_cast<int>(step.Row));
        QCOMPARE(expectRow(step.Row), QString());
    }
    // Every row of the CSV at the cursor.
    for (std::size_t k = 0; k < rows; ++k) {
        w.SetCursor(k);
        QCOMPARE(expectRow(k), QString());
    }
    // The plots' series hold the whole drive, row by row.
    for (std::size_t i = 0; i < w.Values()->Size(); ++i) {
        std::vector<TPlotPoint> points;
        w.Played()->Series()[i].Plot(0, w.Played()->End() + 1, 1 << 20, points);
        QCOMPARE(points.size(), rows);
        for (std::size_t k = 0; k < rows; ++k)
            QCOMPARE(points[k].Y, std::stod(csv[k + 1][i + 1]));
    }
}

// The LT1 stream (five messages, values per message, codes in message 2)
// with two codes set: every value's series is exactly what the module sent
// in the replies of its own message, and the codes table holds the two codes
// with their descriptions and the reply that first carried them.
void DashLiveTest::streamProfileShowsEveryMessagesValuesAndTheCodesSet()
{
    DashCase c;
    QVERIFY(c.StartSim({"--stream", "A274", "--code", "14", "--code", "33", "--record", c.Path("sent.txt")}));
    TDashWindow &w = c.Make();
    QVERIFY(w.ChooseStream(QStringLiteral("a274")));
    QCOMPARE(w.cbProfile->currentText().left(4), QStringLiteral("A274"));
    QVERIFY(w.grpCodes->isVisibleTo(&w));
    c.Script.SaveAnswers.push_back(QString::fromStdString(c.Path("lt1")));
    w.btnRecord->click();
    QVERIFY(w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(w.Live()->Board().Rows() >= 25, 60000);
    w.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 20000);
    c.Sim->signal(SIGTERM);
    QCOMPARE(c.Sim->waitExit(), std::optional<int>(0));
    QVERIFY2(c.Script.Boxes.empty(), qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));

    // The record: per reply the message, its codes ("-": it carries none) and Name=value.
    struct Sent {
        std::string Message, Codes;
        std::map<std::string, std::string> Values;
    };
    std::vector<Sent> sent;
    for (const std::string &line : Split(Slurp(c.Path("sent.txt")), '\n')) {
        if (line.starts_with("#"))
            continue;
        const std::vector<std::string> f = Split(line, '\t');
        Sent s{f.at(1), f.at(2), {}};
        for (std::size_t k = 3; k + 1 < f.size(); ++k)
            s.Values[f[k].substr(0, f[k].find('='))] = f[k].substr(f[k].find('=') + 1);
        if (!s.Values.empty() || s.Codes != "-")   // message 4 names nothing the profile reads
            sent.push_back(s);
    }
    const std::size_t rows = w.Live()->Board().Rows();
    QVERIFY2(rows == sent.size() || rows + 1 == sent.size(),
             qPrintable(QStringLiteral("%1 rows shown, %2 sent; %3").arg(rows).arg(sent.size()).arg(w.lblErrors->text())));

    const TValues &values = *w.Values();
    std::set<std::string> messages;
    for (std::size_t i = 0; i < values.Size(); ++i) {
        const std::string &name = values.Defs()[i].Name;
        std::vector<double> expected;
        for (std::size_t k = 0; k < rows; ++k)
            if (const auto v = sent[k].Values.find(name); v != sent[k].Values.end() && !v->second.empty()) {
                expected.push_back(std::stod(v->second));
                messages.insert(sent[k].Message);
            }
        std::vector<TPlotPoint> points;
        w.Live()->Series()[i].Plot(-1, w.Live()->Board().LastAt() + 1, 1 << 20, points);
        QCOMPARE(points.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k)
            QVERIFY2(points[k].Y == expected[k], qPrintable(QStringLiteral("%1, sample %2: %3 shown, %4 sent")
                                                                 .arg(QString::fromStdString(name))
                                                                 .arg(k)
                                                                 .arg(points[k].Y)
                                                                 .arg(expected[k])));
    }
    QCOMPARE(messages, (std::set<std::string>{"0", "1", "2", "6"}));

    w.RefreshViews();
    QCOMPARE(w.tblCodes->rowCount(), 2);
    std::size_t first = 0;
    while (first < rows && sent[first].Codes == "-")
        ++first;
    QCOMPARE(sent[first].Codes, std::string("33,14"));
    const struct {
        const char *Number, *Text;
    } codes[] = {{"33", "MAP SENSOR HIGH"}, {"14", "COOLANT TEMPERATURE HIGH"}};
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(w.tblCodes->item(r, 0)->text(), QLatin1String(codes[r].Number));
        QCOMPARE(w.tblCodes->item(r, 1)->text(), QLatin1String(codes[r].Text));
    }
    // Both first seen with the first reply of message 2.
    const auto codeIndex = [&](int number) {
        for (std::size_t i = 0; i < w.Codes()->Size(); ++i)
            if (w.Codes()->Defs()[i].Number == number)
                return i;
        return w.Codes()->Size();
    };
    const auto &states = w.Live()->Board().Codes().States();
    QVERIFY(states[codeIndex(33)].Set && states[codeIndex(14)].Set);
    QCOMPARE(*states[codeIndex(33)].FirstSeen, *states[codeIndex(14)].FirstSeen);
    QCOMPARE(w.tblCodes->item(0, 2)->text(), w.Plots->Where(*states[codeIndex(33)].FirstSeen));
    QCOMPARE(w.tblCodes->item(1, 2)->text(), w.tblCodes->item(0, 2)->text());

    // The CSV's last column: the codes set with each reply, none before the first of message 2.
    const std::vector<std::string> csv = Split(Slurp(c.Path("lt1.csv")), '\n');
    QVERIFY(csv.size() > first + 2);
    QVERIFY(csv[0].ends_with(",Codes\r"));
    for (std::size_t k = 1; k < csv.size(); ++k)
        QVERIFY2(csv[k].ends_with(k <= first ? ",\r" : ",33 14\r"), csv[k].c_str());
}

// The module stops: the link is shown lost and every tile greyed, the run
// goes on; the module starts again on the same port: the run opens it by
// itself and the tiles are live again.  Then a Connect that finds no module
// leaves the session on screen as it was.
void DashLiveTest::moduleGoneIsShownLostAndTheRunReconnectsWhenItIsBack()
{
    DashCase c;
    QVERIFY(c.StartSim({}));
    TDashWindow &w = c.Make();
    const auto greyed = [&w] {
        return std::count_if(w.Tiles->Tiles().begin(), w.Tiles->Tiles().end(),
                             [](const TValueTile *t) { return t->Greyed(); });
    };
    const auto allGreyed = [&] { return greyed() == static_cast<long>(w.Tiles->Tiles().size()); };
    QVERIFY(w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(w.Live()->Board().Rows() >= 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w.lblLink->isHidden() && greyed() == 0, 10000);

    Unplug(c);
    QTRY_VERIFY_WITH_TIMEOUT(w.lblLink->text().startsWith(QStringLiteral("Connection lost: ")), 10000);
    QVERIFY2(w.lblLink->text().contains(QStringLiteral("opening port 1 again")), qPrintable(w.lblLink->text()));
    QVERIFY(!w.lblLink->isHidden());
    QVERIFY(allGreyed());
    QVERIFY(w.Running());
    const std::size_t before = w.Live()->Board().Rows();

    QVERIFY(c.StartSim({}));
    QTRY_VERIFY_WITH_TIMEOUT(w.Live()->Board().Rows() >= before + 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(w.lblLink->isHidden() && greyed() == 0, 10000);
    QVERIFY(w.Running());
    w.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 20000);
    QVERIFY2(c.Script.Boxes.empty(), qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));
    // A run that is over shows no live number.
    QTRY_VERIFY_WITH_TIMEOUT(allGreyed(), 10000);

    // No module: the Connect fails, what was shown stays.
    Unplug(c);
    const TSession *shown = w.Live();
    const std::size_t rows = shown->Board().Rows();
    std::vector<QString> values;
    for (const TValueTile *t : w.Tiles->Tiles())
        values.push_back(t->lblValue->text());
    TPlot *plot = w.Plots->Plots.front();
    const QList<QPointF> drawn = plot->DrawnPoints(plot->Shown().front());
    QVERIFY(!drawn.isEmpty());
    QVERIFY(w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(c.Script.Boxes.size(), std::size_t(1), 10000);
    QCOMPARE(w.Live(), shown);
    QCOMPARE(w.Live()->Board().Rows(), rows);
    w.RefreshViews();
    for (std::size_t i = 0; i < values.size(); ++i)
        QCOMPARE(w.Tiles->Tiles()[i]->lblValue->text(), values[i]);
    QCOMPARE(plot->DrawnPoints(plot->Shown().front()), drawn);
}

// Every tenth reply comes 300 ms late, after its read has given up: what the
// dashboard shows stays in step with the module.  The module numbers its
// replies (byte 0, named Counter here); every row recorded holds the values
// the module sent with that number, in the order sent, never a reply that
// came late, and the tiles end with the last row's values.
void DashLiveTest::lateRepliesLeaveTheValuesShownInStep()
{
    DashCase c;
    const std::string profile = c.Path("counted.ald");
    std::ofstream(profile) << Slurp(EXAMPLE_PROFILE) << "Counter=$01, 0\n";
    QVERIFY(c.StartSim({"--record", c.Path("sent.txt"), "--fault", "late:10:300"}));
    // A header must start within 150 ms and a few byte times: a reply 300 ms late misses it.
    TDashWindow &w = c.Make("150");
    QVERIFY(w.ChooseProfileFile(QString::fromStdString(profile)));
    c.Script.SaveAnswers.push_back(QString::fromStdString(c.Path("drive.alt")));
    w.btnRecord->click();
    QVERIFY(w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(w.Runner().Failures() >= 2 && w.Live()->Board().Rows() >= 30, 60000);
    w.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 20000);
    c.Sim->signal(SIGTERM);
    QCOMPARE(c.Sim->waitExit(), std::optional<int>(0));
    QVERIFY2(c.Script.Boxes.empty(), qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));

    // "# seconds Counter EngineSpeed ... faults", then a line per reply sent.
    const auto lines = [](const std::string &path) {
        std::vector<std::string> out;
        for (std::string line : Split(Slurp(path), '\n')) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                out.push_back(line);
        }
        return out;
    };
    const std::vector<std::string> sent = lines(c.Path("sent.txt"));
    QVERIFY(sent.size() > 30);
    const std::vector<std::string> names = Split(sent[0], ' ');
    std::vector<std::vector<std::string>> records;
    for (std::size_t i = 1; i < sent.size(); ++i)
        records.push_back(Split(sent[i], ' '));
    const auto field = [&](const std::vector<std::string> &record, const std::string &name) {
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? std::string() : record.at(static_cast<std::size_t>(at - names.begin()) - 1);
    };
    const std::vector<std::string> csv = lines(c.Path("drive.csv"));
    std::vector<std::string> heading;
    for (std::string cell : Split(csv.at(0), ','))
        heading.push_back(cell.substr(0, cell.find(" (")));
    QCOMPARE(csv.size() - 1, w.Live()->Board().Rows());
    std::size_t next = 0;
    std::vector<std::string> last;
    for (std::size_t i = 1; i < csv.size(); ++i) {
        const std::vector<std::string> cells = Split(csv[i], ',');
        const std::string counter = cells.at(static_cast<std::size_t>(
            std::find(heading.begin(), heading.end(), "Counter") - heading.begin()));
        while (next < records.size() && field(records[next], "Counter") != counter)
            ++next;
        QVERIFY2(next < records.size(), qPrintable(QStringLiteral("row %1: reply %2 was not sent after the row before's")
                                                       .arg(i).arg(QString::fromStdString(counter))));
        const std::vector<std::string> &record = records[next++];
        QVERIFY2(record.back() == "-", qPrintable(QStringLiteral("row %1 shows reply %2, which came %3")
                                                      .arg(i).arg(QString::fromStdString(counter),
                                                                  QString::fromStdString(record.back()))));
        for (std::size_t k = 1; k < heading.size(); ++k)
            if (const std::string v = field(record, heading[k]); !v.empty())
                QVERIFY2(std::stod(cells.at(k)) == std::stod(v),
                         qPrintable(QStringLiteral("row %1, %2: %3 shown, %4 sent")
                                        .arg(i).arg(QString::fromStdString(heading[k]),
                                                    QString::fromStdString(cells.at(k)), QString::fromStdString(v))));
        last = record;
    }
    w.RefreshViews();
    for (const TValueTile *tile : w.Tiles->Tiles())
        QCOMPARE(tile->lblValue->text(), tile->Format(std::stod(field(last, tile->lblName->text().toStdString()))));
}

QTEST_MAIN(DashLiveTest)
#include "DashLiveTest.moc"
