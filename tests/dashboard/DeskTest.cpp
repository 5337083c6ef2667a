// The desk's views of a drive: the fuel-trim table of a drive played back is
// the one the drive's CSV (brivano-run --from --csv) gives, cell by cell; the
// table fed live is the one the recording's CSV gives; markers set while
// recording come back with the drive and put the cursor on their row; the
// span the plots show is written as the matching rows of the whole CSV; the
// scatter and a second drive laid over the first.
#include "CellTableView.h"
#include "DashFixture.h"
#include "DeskViews.h"
#include "OverlayView.h"
#include "Plot.h"
#include "ScatterView.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QListWidget>
#include <QProcess>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A profile of two messages: engine speed and pressure in message 0, the
// block learn in message 1, and a trouble code in message 1.
std::string ProfileText()
{
    std::string text = Slurp(EXAMPLE_PROFILE);
    text = text.substr(0, text.find("[VALUES]"));
    return text + "[VALUES]\r\nEngineSpeed=$01/0, 1-2, , rpm\r\nCoolant=$01/0, 3, X-40, °C\r\n"
                  "MAP=$01/0, 6, , kPa\r\nBlm=$01/1, 14\r\n"
                  "[CODES]\r\n14=$01/1, 15.0, \"COOLANT HIGH\"\r\n";
}

// A trace of `replies` exchanges, messages 0 and 1 in turn, engine speed,
// pressure and trim wandering over the table; code 14 set in the replies
// of message 1 from 100 to 300; `failAt` a failed exchange (no reply).
std::string DriveTrace(int replies, int failAt)
{
    TAldl link;
    link.Radix = 16;
    std::string text;
    for (int k = 0; k < replies; ++k) {
        const uint8_t message = static_cast<uint8_t>(k % 2);
        uint8_t request[AldlBufSize] = {0xF4, 0x57, 0x01, message};
        const int32_t requestLength = TAldl::AddChecksum(request, 4);
        std::copy(request, request + requestLength, link.ReqBuf);
        link.ReqLen = requestLength;
        if (k == failAt) {
            text += "Sent: " + link.SentText() + "\r\nError: Request was not echoed\r\nEcho: \r\nHead: \r\nData: \r\nCSum: \r\n";
            continue;
        }
        uint8_t reply[AldlBufSize] = {0xF4, 0x56 + 60, 0x01, message};
        if (message == 0) {
            const int rpm = 600 + (k * 397) % 5200;
            reply[3 + 1] = static_cast<uint8_t>(rpm >> 8);
            reply[3 + 2] = static_cast<uint8_t>(rpm & 0xFF);
            reply[3 + 3] = static_cast<uint8_t>(40 + k % 50);
            reply[3 + 6] = static_cast<uint8_t>(22 + (k * 31) % 85);
        } else {
            reply[3 + 14] = static_cast<uint8_t>(108 + (k * 7) % 41);
            reply[3 + 15] = k > 100 && k < 300 ? 1 : 0;
        }
        const int32_t n = TAldl::AddChecksum(reply, 3 + 60);
        std::copy(reply, reply + n, link.ReplyBuf);
        link.ReplyLen = n;
        text += "Send: " + link.SentText() + "\r\nRecv: " + link.RecvText() + "\r\n";
    }
    return text;
}

// The window's marker key (Ctrl+M).
QAction *MarkerKey(TDashWindow &w)
{
    for (QAction *a : w.findChildren<QAction *>())
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_M))
            return a;
    return nullptr;
}

void Write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// A CSV's lines without their CR LF, and its cells.
std::vector<std::string> CsvLines(const std::string &path)
{
    std::vector<std::string> lines = Split(Slurp(path), '\n');
    for (std::string &l : lines)
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// brivano-run --profile PROFILE --from LOG --csv CSV, in `folder`.
bool RunFrom(const std::string &folder, const std::string &profile, const std::string &log, const std::string &csv)
{
    QProcess run;
    run.setWorkingDirectory(QString::fromStdString(folder));
    run.start(QStringLiteral(RUN_BINARY), {QStringLiteral("--profile"), QString::fromStdString(profile),
                                           QStringLiteral("--from"), QString::fromStdString(log),
                                           QStringLiteral("--csv"), QString::fromStdString(csv)});
    return run.waitForFinished(60000) && run.exitStatus() == QProcess::NormalExit;
}

// The means of a value by engine speed (400 rpm cells from 0, sixteen) and
// pressure (10 kPa from 20, nine), worked out from a CSV's columns: each
// row with the value takes the newest speed and pressure before it.
struct TExpected {
    double Sum[9][16] = {};
    std::size_t Count[9][16] = {};
    std::size_t Total = 0;
    std::vector<std::optional<std::pair<int, int>>> CellAtRow;   // per CSV row: where the engine ran
};

TExpected TableOfCsv(const std::vector<std::string> &lines, const std::string &value, const std::string &across,
                     const std::string &down)
{
    const std::vector<std::string> heading = Split(lines.at(0), ',');
    const auto column = [&](const std::string &name) {
        return static_cast<std::size_t>(std::find(heading.begin(), heading.end(), name) - heading.begin());
    };
    const std::size_t v = column(value), x = column(across), y = column(down);
    TExpected e;
    std::optional<double> rpm, kpa;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> cells = Split(lines[k], ',');
        const auto cell = [&](std::size_t i) {
            return i < cells.size() && !cells[i].empty() ? std::optional(std::stod(cells[i])) : std::nullopt;
        };
        if (cell(x))
            rpm = cell(x);
        if (cell(y))
            kpa = cell(y);
        std::optional<std::pair<int, int>> at;
        if (rpm && kpa)
            at = std::pair(std::clamp(static_cast<int>(std::floor(*rpm / 400)), 0, 15),
                           std::clamp(static_cast<int>(std::floor((*kpa - 20) / 10)), 0, 8));
        e.CellAtRow.push_back(at);
        if (cell(v) && at) {
            e.Sum[at->second][at->first] += *cell(v);
            ++e.Count[at->second][at->first];
            ++e.Total;
        }
    }
    return e;
}

// The table's cells against the expected ones; empty when all agree.
QString CompareTable(const TCellTableView &view, const TExpected &e)
{
    const TCellTable &t = view.Table();
    if (t.X().Cells != 16 || t.Y().Cells != 9)
        return QStringLiteral("axes of %1 by %2 cells").arg(t.X().Cells).arg(t.Y().Cells);
    if (t.Total() != e.Total)
        return QStringLiteral("%1 samples, %2 in the CSV").arg(t.Total()).arg(e.Total);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 16; ++c) {
            if (t.Count(c, r) != e.Count[r][c])
                return QStringLiteral("cell %1,%2: %3 samples, %4 in the CSV").arg(c).arg(r).arg(t.Count(c, r)).arg(e.Count[r][c]);
            if (e.Count[r][c] == 0)
                continue;
            const double mean = e.Sum[r][c] / static_cast<double>(e.Count[r][c]);
            if (std::abs(*t.Mean(c, r) - mean) > 1e-9 * std::max(1.0, std::abs(mean)))
                return QStringLiteral("cell %1,%2: mean %3, %4 in the CSV").arg(c).arg(r).arg(*t.Mean(c, r)).arg(mean);
            // The cell says its count under its mean.
            const QTableWidgetItem *item = view.tblCells->item(r, c);
            if (!item || !item->text().endsWith(QStringLiteral("\n%1").arg(e.Count[r][c])))
                return QStringLiteral("cell %1,%2 shows \"%3\"").arg(c).arg(r).arg(item ? item->text() : QString());
        }
    return QString();
}

} // namespace

class DeskTest : public QObject {
    Q_OBJECT
private slots:
    void trimTableOfAPlayedBackDriveIsTheCsvsMeans();
    void spanCsvIsTheMatchingRowsOfTheWholeCsv();
    void scatterAndASecondDrive();
    void markersSetWhileRecordingComeBackInPlayBack();
};

void DeskTest::trimTableOfAPlayedBackDriveIsTheCsvsMeans()
{
    DashCase c;
    Write(c.Path("trim.ald"), ProfileText());
    Write(c.Path("drive.alt"), DriveTrace(600, 77));
    QVERIFY(RunFrom(c.Dir.path().toStdString(), c.Path("trim.ald"), c.Path("drive.alt"), c.Path("whole.csv")));
    const std::vector<std::string> csv = CsvLines(c.Path("whole.csv"));
    QCOMPARE(csv.size(), std::size_t(1 + 599));

    TDashWindow &w = c.Make();
    QVERIFY(w.ChooseProfileFile(QString::fromStdString(c.Path("trim.ald"))));
    w.Desk->actCellTable->trigger();
    QVERIFY(w.OpenLog(QString::fromStdString(c.Path("drive.alt"))));
    QVERIFY2(c.Script.Boxes.empty(), qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));
    TCellTableView &view = *w.Desk->CellTable;
    QVERIFY(view.isVisible());
    // The trim, by engine speed and pressure, found by their names.
    QCOMPARE(view.cbValue->currentText(), QStringLiteral("Blm"));
    QCOMPARE(view.cbAcross->currentText(), QStringLiteral("EngineSpeed (rpm)"));
    QCOMPARE(view.cbDown->currentText(), QStringLiteral("MAP (kPa)"));
    const TExpected e = TableOfCsv(csv, "Blm", "EngineSpeed (rpm)", "MAP (kPa)");
    QVERIFY(e.Total > 250);
    QCOMPARE(CompareTable(view, e), QString());

    // The cursor's cell is where the engine ran at its row (each row of this
    // drive a row of the CSV).
    for (const std::size_t row : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(76), std::size_t(77),
                                  std::size_t(300), std::size_t(598)}) {
        w.SetCursor(row);
        QCOMPARE(view.Current(), e.CellAtRow[row]);
    }
    // Another value by the same axes: the table follows the pick.
    view.cbValue->setCurrentIndex(1);   // Coolant
    QCOMPARE(CompareTable(view, TableOfCsv(csv, "Coolant (°C)", "EngineSpeed (rpm)", "MAP (kPa)")), QString());
}

void DeskTest::spanCsvIsTheMatchingRowsOfTheWholeCsv()
{
    DashCase c;
    Write(c.Path("trim.ald"), ProfileText());
    Write(c.Path("drive.alt"), DriveTrace(500, 150));
    QVERIFY(RunFrom(c.Dir.path().toStdString(), c.Path("trim.ald"), c.Path("drive.alt"), c.Path("whole.csv")));
    const std::vector<std::string> csv = CsvLines(c.Path("whole.csv"));
    TDashWindow &w = c.Make();
    QVERIFY(w.ChooseProfileFile(QString::fromStdString(c.Path("trim.ald"))));
    QVERIFY(w.OpenLog(QString::fromStdString(c.Path("drive.alt"))));
    const TDrive &drive = *w.Played();
    QCOMPARE(drive.Rows().size(), csv.size() - 1);

    // Spans: one across the failed exchange and into the codes' time (the
    // codes set before the span are in its first rows), the whole drive,
    // one of a single reply, one between replies.
    const struct {
        double X0, X1;
    } spans[] = {{140.0, 260.5}, {0, 499}, {42, 42}, {42.2, 42.8}};
    for (const auto &span : spans) {
        w.Plots->ShowSpan(span.X0, span.X1);
        QVERIFY2(w.Desk->ExportSpan(QString::fromStdString(c.Path("span.csv"))),
                 qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));
        std::vector<std::string> expected{csv[0]};
        for (std::size_t k = 0; k < drive.Rows().size(); ++k)
            if (drive.Rows()[k].At >= w.Plots->SpanStart() && drive.Rows()[k].At <= w.Plots->SpanEnd())
                expected.push_back(csv[k + 1]);
        QCOMPARE(CsvLines(c.Path("span.csv")), expected);
    }
    QVERIFY2(c.Script.Boxes.empty(), qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));

    // The export through its menu: the file named in the dialog, an existing
    // one replaced only when the box is answered Yes; never the log itself.
    const std::string before = Slurp(c.Path("span.csv"));
    w.Plots->ShowSpan(10, 20);
    for (const Gui::Answer answer : {Gui::Answer::No, Gui::Answer::Yes}) {
        c.Script.SaveAnswers.push_back(QString::fromStdString(c.Path("span")));   // the suffix comes with the dialog
        c.Script.Answers.push_back(answer);
        w.Desk->actExportSpan->trigger();
        QCOMPARE(Slurp(c.Path("span.csv")) == before, answer == Gui::Answer::No);
    }
    QCOMPARE(c.Script.Boxes.size(), std::size_t(2));
    QVERIFY(CsvLines(c.Path("span.csv")).size() >= 10);
    const std::string log = Slurp(c.Path("drive.alt"));
    QVERIFY(!w.Desk->ExportSpan(QString::fromStdString(c.Path("drive.alt"))));
    QCOMPARE(c.Script.Boxes.size(), std::size_t(3));
    QVERIFY(Slurp(c.Path("drive.alt")) == log);
}

void DeskTest::scatterAndASecondDrive()
{
    DashCase c;
    Write(c.Path("trim.ald"), ProfileText());
    Write(c.Path("drive.alt"), DriveTrace(400, -1));
    Write(c.Path("short.alt"), DriveTrace(120, -1));
    TDashWindow &w = c.Make();
    QVERIFY(w.ChooseProfileFile(QString::fromStdString(c.Path("trim.ald"))));
    w.Desk->actScatter->trigger();
    QVERIFY(w.OpenLog(QString::fromStdString(c.Path("drive.alt"))));
    // A point for each trim with the newest engine speed before it.
    TScatterView &scatter = *w.Desk->Scatter;
    QCOMPARE(scatter.cbAcross->currentText(), QStringLiteral("EngineSpeed (rpm)"));
    QCOMPARE(scatter.cbUp->currentText(), QStringLiteral("Blm"));
    QCOMPARE(scatter.PointCount(), std::size_t(200));
    w.SetCursor(10);   // message 0 of reply 10: the trim of reply 9, the speed of reply 10
    QCOMPARE(scatter.Marked(), std::optional(std::pair(double(600 + 10 * 397 % 5200), double(108 + 9 * 7 % 41))));

    // The second drive from its own start, over the first.
    TOverlayView &overlay = *w.Desk->Overlay;
    w.Desk->actOverlay->trigger();
    c.Script.SaveAnswers.push_back(QString::fromStdString(c.Path("short.alt")));
    overlay.btnOpenSecond->click();
    QVERIFY(overlay.Second());
    QCOMPARE(overlay.Shown(), std::vector<std::size_t>{0});   // engine speed: the profile has no throttle
    const QList<QPointF> first = overlay.DrawnPoints(0, 0), second = overlay.DrawnPoints(1, 0);
    QCOMPARE(first.size(), 200);
    QCOMPARE(second.size(), 60);
    QCOMPARE(second.front(), first.front());   // the same start: both drives begin alike
    QCOMPARE(second.back(), first[59]);
    // A log that cannot be read is said, and the second drive stays.
    QVERIFY(!overlay.OpenSecond(QString::fromStdString(c.Path("none.alt"))));
    QCOMPARE(c.Script.Boxes.size(), std::size_t(1));
    QVERIFY(overlay.Second());
}

// Markers set while recording, against the simulated module: kept beside the
// trace, listed when the drive is played back, each putting the cursor on
// the last row recorded before it; one set in play back joins the file.  The table fed live is the one
// the recording's CSV gives, and the span of a drive on its clock is its
// recorded CSV's rows, times and all.
void DeskTest::markersSetWhileRecordingComeBackInPlayBack()
{
    DashCase c;
    QVERIFY(c.StartSim({"--baud", "38400"}));
    TDashWindow &w = c.Make();
    c.Script.SaveAnswers.push_back(QString::fromStdString(c.Path("drive.alt")));
    w.btnRecord->click();   // before Connect: records from the first exchange
    w.Desk->CellTable->Pick(8, 0, 4);   // spark by engine speed and MAP
    QVERIFY(MarkerKey(w));
    QVERIFY(w.Connect());
    std::vector<std::size_t> seen;
    for (const std::size_t rows : {std::size_t(15), std::size_t(40)}) {
        QTRY_VERIFY_WITH_TIMEOUT(w.Live()->Board().Rows() >= rows, 30000);
        MarkerKey(w)->trigger();
        seen.push_back(w.Live()->Board().Rows());
    }
    QCOMPARE(w.Desk->Markers().size(), std::size_t(2));
    w.Stop();   // the recording ends with the run
    QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 20000);
    QVERIFY2(c.Script.Boxes.empty(), qPrintable(c.Script.Boxes.empty() ? QString() : c.Script.Boxes[0].Text));
    QVERIFY(!w.Desk->SetMarker());   // neither connected nor playing back: nothing to mark
    const std::vector<TMarker> live(w.Desk->Markers().begin(), w.Desk->Markers().begin() + 2);
    for (std::size_t k = 0; k < 2; ++k)
        QVERIFY2(live[k].Rows >= seen[k], qPrintable(QStringLiteral("%1 %2").arg(live[k].Rows).arg(seen[k])));   // the rows shown trail those recorded

    const std::vector<std::string> csv = CsvLines(c.Path("drive.csv"));
    // Fed live: the recording's CSV has every row of the session.
    QCOMPARE(w.Live()->Board().Rows(), csv.size() - 1);
    QCOMPARE(w.Desk->CellTable->Table().Total(), csv.size() - 1);
    w.Desk->actCellTable->trigger();
    QCOMPARE(CompareTable(*w.Desk->CellTable, TableOfCsv(csv, "Spark (°)", "EngineSpeed (rpm)", "MAP (kPa)")), QString());

    QVERIFY(w.OpenLog(QString::fromStdString(c.Path("drive.alt"))));
    QVERIFY(w.Desk->Markers() == live);
    QCOMPARE(w.Desk->lstMarkers->count(), 2);
    QVERIFY(w.Desk->MarkerPane->isVisible() || !w.isVisible());
    for (int k = 0; k < 2; ++k) {
        w.Desk->lstMarkers->setCurrentRow(k);
        emit w.Desk->lstMarkers->itemActivated(w.Desk->lstMarkers->item(k));
        // The cursor on the marker's last row: the CSV's row of that number,
        // read before the mark was set.
        const std::size_t row = *w.CursorAt();
        QCOMPARE(row + 1, live[k].Rows);   // every reply of the example stream is a row of values
        const double rowSeconds = std::stod(Split(csv[row + 1], ',')[0]);
        QCOMPARE(w.Played()->Rows()[row].At, rowSeconds);
        QVERIFY2(rowSeconds <= *live[k].Seconds, qPrintable(QStringLiteral("%1 %2").arg(rowSeconds).arg(*live[k].Seconds)));
    }
    // Marked in play back at the cursor: into the same file.
    w.SetCursor(5);
    MarkerKey(w)->trigger();
    QCOMPARE(ReadMarkers(c.Path("drive.markers")).size(), std::size_t(3));
    QCOMPARE(ReadMarkers(c.Path("drive.markers")).back().Rows, std::size_t(6));

    // The span of a drive on its recording's clock: the CSV's own rows.
    const double x0 = w.Played()->Rows()[10].At, x1 = w.Played()->Rows()[20].At;
    w.Plots->ShowSpan(x0, x1);
    QVERIFY(w.Desk->ExportSpan(QString::fromStdString(c.Path("span.csv"))));
    std::vector<std::string> expected{csv[0]};
    for (std::size_t k = 0; k < w.Played()->Rows().size(); ++k)
        if (w.Played()->Rows()[k].At >= w.Plots->SpanStart() && w.Played()->Rows()[k].At <= w.Plots->SpanEnd())
            expected.push_back(csv[k + 1]);
    QVERIFY(expected.size() >= 11);
    QCOMPARE(CsvLines(c.Path("span.csv")), expected);
}

QTEST_MAIN(DeskTest)
#include "DeskTest.moc"
