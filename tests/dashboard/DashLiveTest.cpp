// The dashboard against the simulated module: what its tiles and plots show
// is exactly what the module's engine model sent, a recording holds every
// reply, and Stop ends a read that would wait for minutes.
#include "DashFixture.h"
#include "Plot.h"
#include "Tiles.h"

#include <QLabel>

#include <csignal>

namespace {

std::size_t Column(const TValues &values, const std::string &name)
{
    for (std::size_t i = 0; i < values.Size(); ++i)
        if (values.Defs()[i].Name == name)
            return i;
    return values.Size();
}

} // namespace

class DashLiveTest : public QObject {
    Q_OBJECT
private slots:
    void tilesAndPlotsShowWhatTheModuleSent();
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
        QCOMPARE(tile->lblValue->text(), QString::fromStdString(ShownValue(track.Last())));
    }
}

QTEST_MAIN(DashLiveTest)
#include "DashLiveTest.moc"
