// The dashboard as one keeps it open in the car: gauges chosen per profile
// and kept, units, the defaults of a profile whose names differ, the keys
// of every common action, the arrow keys wherever the focus is, and a small
// screen with every control reachable.
#include "DashFixture.h"
#include "Gauges.h"
#include "LayoutDialog.h"
#include "Plot.h"
#include "Tiles.h"
#include "ValuePicker.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QCheckBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

QStringList GaugeNames(const TDashWindow &w)
{
    QStringList names;
    for (const TGaugeWidget *g : w.Gauges->Gauges())
        names << g->objectName().mid(6);
    return names;
}

QStringList PlotNames(const TDashWindow &w)
{
    QStringList plots;
    for (const auto &plot : w.Plots->Layout()) {
        QStringList names;
        for (std::size_t i : plot)
            names << QString::fromStdString(w.Values()->Defs()[i].Name);
        plots << names.join(u',');
    }
    return plots;
}

// Three replies of the example stream, as a trace.
std::string Trace()
{
    TAldl link;
    link.Radix = 16;
    const uint8_t request[] = {0xF4, 0x57, 0x01, 0x00, 0xB4};
    std::copy(std::begin(request), std::end(request), link.ReqBuf);
    link.ReqLen = 5;
    std::string text;
    for (int k = 0; k < 3; ++k) {
        uint8_t reply[AldlBufSize] = {0xF4, 0x56 + 20, 0x01, static_cast<uint8_t>(k)};
        const int32_t n = TAldl::AddChecksum(reply, 3 + 20);
        std::copy(reply, reply + n, link.ReplyBuf);
        link.ReplyLen = n;
        text += "Send: " + link.SentText() + "\r\nRecv: " + link.RecvText() + "\r\n";
    }
    return text;
}

// Runs `act` on the modal dialog of type T once it shows.
template <typename T>
void WhenShown(const std::function<void(T &)> &act)
{
    QTimer::singleShot(0, [act] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<T *>(w); dialog && dialog->isVisible()) {
                act(*dialog);
                if (dialog->isVisible())
                    dialog->reject();   // a check failed on the way: the test goes on to report it
                return;
            }
    });
}

} // namespace

class DashLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void defaultsByMeaning();
    void layoutSavedAndRestored();
    void layoutDialogBandInUnitsShown();
    void plotValuesPickedFromAList();
    void shortcuts();
    void arrowKeysWhereverTheFocusIs();
    void smallScreenEverythingReachable();
    void codesNotReadAndClearAsked();
};

// The truck's A217 names its engine speed EngineSpeedV8 and starts with its PROM id.
void DashLayoutTest::defaultsByMeaning()
{
    DashCase c;
    TDashWindow &w = c.Make();
    QVERIFY(w.ChooseStream(QStringLiteral("A217")));
    QCOMPARE(PlotNames(w), (QStringList{QStringLiteral("EngineSpeedV8,Throttle"), QStringLiteral("Coolant,MAP")}));
    QCOMPARE(GaugeNames(w).mid(0, 3), (QStringList{"EngineSpeedV8", "VehicleSpeed", "Coolant"}));
    // The gauges' values are not repeated in the list; the rest are there, bits and the PROM id too.
    const std::vector<bool> chosen = w.Gauges->Chosen();
    for (std::size_t i = 0; i < chosen.size(); ++i)
        QCOMPARE(w.Tiles->Tiles()[i]->isHidden(), chosen[i]);
    const auto prom = std::find_if(w.Tiles->Tiles().begin(), w.Tiles->Tiles().end(),
                                   [](TValueTile *t) { return t->lblName->text() == QStringLiteral("PromId"); });
    QVERIFY(prom != w.Tiles->Tiles().end());
    QCOMPARE((*prom)->Format(4660), QStringLiteral("4660 ($1234)"));
}

void DashLayoutTest::layoutSavedAndRestored()
{
    DashCase c;
    TDashWindow &w = c.Make();
    QVERIFY(w.ChooseStream(QStringLiteral("A274")));
    TDashLayout mine;
    TGauge coolant;
    coolant.Name = "Coolant";
    coolant.Style = TGaugeStyle::Dial;
    coolant.Size = 2;
    coolant.High = 105;
    coolant.Sound = true;
    TGauge fan;
    fan.Name = "Fan1Relay";
    fan.Style = TGaugeStyle::Lamp;
    TGauge rpm;
    rpm.Name = "EngineSpeed";
    rpm.Decimals = 1;
    mine.Gauges = {coolant, fan, rpm};
    w.SetGaugeLayout(mine, {TTemperatureUnit::Fahrenheit, TSpeedUnit::Mph});
    QCOMPARE(GaugeNames(w), (QStringList{"Coolant", "Fan1Relay", "EngineSpeed"}));
    // Another profile has its own; back to the LT1, its layout again.
    QVERIFY(w.ChooseStream(QStringLiteral("A217")));
    QCOMPARE(GaugeNames(w).front(), QStringLiteral("EngineSpeedV8"));
    c.W.reset();

    TDashWindow again(QString::fromStdString(c.Path("dashboard.ini")));
    QVERIFY(again.ChooseStream(QStringLiteral("A274")));
    QCOMPARE(again.GaugeLayout(), mine);
    QCOMPARE(GaugeNames(again), (QStringList{"Coolant", "Fan1Relay", "EngineSpeed"}));
    QVERIFY(again.ShownUnits() == (TUnitChoice{TTemperatureUnit::Fahrenheit, TSpeedUnit::Mph}));
    // The list holds what the gauges do not: Coolant is a gauge, IntakeAir in the list.
    for (TValueTile *t : again.Tiles->Tiles())
        QCOMPARE(t->isHidden(), t->lblName->text() == QStringLiteral("Coolant") ||
                                    t->lblName->text() == QStringLiteral("Fan1Relay") ||
                                    t->lblName->text() == QStringLiteral("EngineSpeed"));
}

void DashLayoutTest::layoutDialogBandInUnitsShown()
{
    TValues values;
    values.Compile({"EngineSpeed=1,0,X*25,rpm", "Coolant=1,1,X-40,°C", "Speed=1,2,X,mph", "Fan=1,3.0"});
    TLayoutDialog dialog(values, TDashLayout{}, {TTemperatureUnit::Fahrenheit, TSpeedUnit::Kmh});
    QCOMPARE(dialog.lstValues->item(0)->text(), QStringLiteral("Coolant (°C)"));   // sorted by name
    dialog.txtSearch->setText(QStringLiteral("cool"));
    int shown = 0;
    for (int r = 0; r < dialog.lstValues->count(); ++r)
        shown += dialog.lstValues->item(r)->isHidden() ? 0 : 1;
    QCOMPARE(shown, 1);
    dialog.AddValue(QStringLiteral("Coolant"));
    QCOMPARE(dialog.txtHigh->text(), QStringLiteral("230"));   // its default 110 °C, shown in °F
    dialog.txtHigh->setText(QStringLiteral("221"));
    emit dialog.txtHigh->editingFinished();
    dialog.spDecimals->setValue(0);
    dialog.AddValue(QStringLiteral("Fan"));
    QCOMPARE(dialog.cbStyle->currentText(), QStringLiteral("Lamp"));
    dialog.AddValue(QStringLiteral("Coolant"));   // once only
    QCOMPARE(dialog.Layout().Gauges.size(), std::size_t(2));
    const TGauge &g = dialog.Layout().Gauges.front();
    QVERIFY(g.High && std::abs(*g.High - 105) < 1e-9);   // kept in the profile's unit
    QCOMPARE(g.Decimals, std::optional<int>(0));
    dialog.cbTemperature->setCurrentIndex(0);
    dialog.lstGauges->setCurrentRow(0);
    QCOMPARE(dialog.txtHigh->text(), QStringLiteral("105"));
    dialog.btnDown->click();
    QCOMPARE(dialog.Layout().Gauges.back().Name, std::string("Coolant"));
}

void DashLayoutTest::plotValuesPickedFromAList()
{
    DashCase c;
    TDashWindow &w = c.Make();
    QVERIFY(w.ChooseStream(QStringLiteral("A274")));
    TPlot *plot = w.Plots->Plots.front();
    QVERIFY(!plot->btnValues->menu());
    WhenShown<TValuePicker>([](TValuePicker &picker) {
        QCOMPARE(picker.lstValues->count(), 233);
        for (int r = 1; r < picker.lstValues->count(); ++r)
            QVERIFY(picker.lstValues->item(r - 1)->text().compare(picker.lstValues->item(r)->text(), Qt::CaseInsensitive) <= 0);
        picker.txtSearch->setText(QStringLiteral("ignitionv"));
        QTest::keyClick(picker.txtSearch, Qt::Key_Return);   // the one left is ticked
        QVERIFY(picker.Pick(QStringLiteral("Throttle"), false));
        picker.chkSeen->setChecked(true);
        picker.accept();
    });
    plot->btnValues->click();
    QCOMPARE(PlotNames(w).front(), QStringLiteral("EngineSpeed,IgnitionVoltage"));
    QCOMPARE(plot->AxisRange(w.Plots->Plots.front()->Shown().front()), TAxisRange::Seen);
}

void DashLayoutTest::shortcuts()
{
    DashCase c;
    TDashWindow &w = c.Make();
    struct Key {
        QAction *Action;
        QKeySequence Sequence;
    } keys[] = {{w.actOpenProfile, QKeySequence::Open},           {w.actOpenLog, QKeySequence(Qt::CTRL | Qt::Key_L)},
                {w.actConnect, QKeySequence(Qt::Key_F5)},         {w.actStop, QKeySequence(Qt::SHIFT | Qt::Key_F5)},
                {w.actRecord, QKeySequence(Qt::CTRL | Qt::Key_R)}, {w.actPause, QKeySequence(Qt::CTRL | Qt::Key_P)},
                {w.actMarker, QKeySequence(Qt::CTRL | Qt::Key_M)}, {w.actGauges, QKeySequence(Qt::CTRL | Qt::Key_G)},
                {w.actAddPlot, QKeySequence(Qt::CTRL | Qt::Key_N)}, {w.actFind, QKeySequence::Find}};
    QStringList seen;
    for (const Key &k : keys) {
        QCOMPARE(k.Action->shortcut(), k.Sequence);
        QVERIFY2(!seen.contains(k.Action->shortcut().toString()), qPrintable(k.Action->text()));
        seen << k.Action->shortcut().toString();
        bool inMenu = false;
        for (QAction *menu : w.menuBar()->actions())
            inMenu = inMenu || menu->menu()->actions().contains(k.Action);
        QVERIFY2(inMenu, qPrintable(k.Action->text()));
    }
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The keys act: a plot added, the filter found, the plots paused, a mark asked for.
    const std::size_t plots = w.Plots->Plots.size();
    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(w.Plots->Plots.size(), plots + 1);
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), w.txtFilter);
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(w.Plots->Paused());
    int marks = 0;
    connect(&w, &TDashWindow::MarkerRequested, &w, [&marks] { ++marks; });
    QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(marks, 1);
    // Ctrl+O runs the profile dialog (answered by the script: cancelled).
    const int dialogs = c.Script.SaveDialogs;
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(c.Script.SaveDialogs, dialogs + 1);
}

// A click on a plot or a button took the arrow keys away before.
void DashLayoutTest::arrowKeysWhereverTheFocusIs()
{
    DashCase c;
    TDashWindow &w = c.Make();
    std::ofstream(c.Path("drive.alt"), std::ios::binary) << Trace();
    QVERIFY(w.OpenLog(QString::fromStdString(c.Path("drive.alt"))));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.sldCursor->value(), 0);
    w.btnOpenLog->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(w.sldCursor->value(), 1);
    QWidget *chart = w.Plots->Plots.front()->View;
    QTest::mouseClick(chart->window()->childAt(chart->mapTo(chart->window(), chart->rect().center())) ? chart : chart,
                      Qt::LeftButton, {}, chart->rect().center());
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_End);
    QCOMPARE(w.sldCursor->value(), 2);
    w.Plots->Plots.front()->btnValues->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(w.sldCursor->value(), 0);
    // A text field keeps its own cursor keys.
    w.txtFilter->setText(QStringLiteral("ab"));
    w.txtFilter->setFocus();
    QTest::keyClick(w.txtFilter, Qt::Key_Right);
    QCOMPARE(w.sldCursor->value(), 0);
}

// Every control is on screen or within a scroll area that brings it there,
// with four plots, and the window never grows past the screen.
void DashLayoutTest::smallScreenEverythingReachable()
{
    DashCase c;
    TDashWindow &w = c.Make();
    QVERIFY(w.ChooseStream(QStringLiteral("A274")));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize screen(1024, 600 - 30);
    w.resize(screen);
    QTest::qWait(50);
    while (w.Plots->Plots.size() < 4)
        w.Plots->btnAddPlot->click();
    w.Plots->btnAddPlot->click();
    w.Plots->Plots.back()->btnRemove->click();
    QTest::qWait(50);
    QVERIFY2(w.width() <= 1024 && w.height() <= 570, qPrintable(QStringLiteral("%1x%2").arg(w.width()).arg(w.height())));
    QVERIFY(w.minimumSizeHint().width() <= 1024 && w.minimumSizeHint().height() <= 570);

    QList<QWidget *> controls{w.cbProfile,  w.btnProfile, w.cbPort,      w.btnSettings,     w.btnConnect,
                              w.btnStop,    w.btnRecord,  w.btnOpenLog,  w.btnGauges,       w.txtFilter,
                              w.tblCodes,   w.btnClearCodes, w.Plots->btnAddPlot, w.Plots->btnPause,
                              w.Plots->rbLast1, w.Plots->rbLast15, w.lblRate, w.lblErrors, w.lblRecording};
    for (TPlot *plot : w.Plots->Plots)
        controls << plot->btnValues << plot->btnRemove << plot->View;
    for (QWidget *control : controls) {
        for (QWidget *p = control->parentWidget(); p; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr);
                area && area->widget() == p)
                area->ensureWidgetVisible(control, 0, 0);
        QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
        const QRect at(control->mapTo(&w, QPoint(0, 0)), QSize(std::min(control->width(), 40), std::min(control->height(), 10)));
        QVERIFY2(w.rect().contains(at), qPrintable(QStringLiteral("%1 at %2,%3 in %4x%5")
                                                     .arg(control->objectName())
                                                     .arg(at.x())
                                                     .arg(at.y())
                                                     .arg(w.width())
                                                     .arg(w.height())));
    }
}

void DashLayoutTest::codesNotReadAndClearAsked()
{
    DashCase c;
    TDashWindow &w = c.Make();
    QVERIFY(w.ChooseStream(QStringLiteral("A274")));
    QCOMPARE(w.lblCodes->text(), QStringLiteral("Not read yet: no reply with the codes has come."));
    // Asked first; No sends nothing.
    c.Script.Answers.push_back(Gui::Answer::No);
    w.btnClearCodes->click();
    QCOMPARE(c.Script.Boxes.back().Kind, Gui::BoxKind::Question);
    QVERIFY(!w.Running());

    // Live with code 14 set: Yes stops the stream, clears, and runs the stream again.
    QVERIFY(c.StartSim({"--stream", "A274", "--code", "14"}));
    QVERIFY(w.Connect());
    QTRY_VERIFY_WITH_TIMEOUT(w.tblCodes->rowCount() == 1 && w.lblCodes->isHidden(), 30000);
    c.Script.Answers.push_back(Gui::Answer::Yes);
    w.btnClearCodes->click();
    // The stream again, its codes read anew: none set.
    QTRY_VERIFY_WITH_TIMEOUT(w.Running() && w.lblCodes->text() == QStringLiteral("None set."), 30000);
    QCOMPARE(w.tblCodes->rowCount(), 0);
    QCOMPARE(c.Script.Texts(Gui::BoxKind::Error), QStringList());
    w.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Running(), 20000);
}

QTEST_MAIN(DashLayoutTest)
#include "DashLayoutTest.moc"
