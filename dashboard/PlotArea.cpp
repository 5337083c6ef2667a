// The plots together: made from a layout, fed from a source, lined up.

#include "Plot.h"
#include "PlotParts.h"

#include "Board.h"
#include "GaugeModel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace PlotParts;

// Ends in SetSource with no source, so the first span and the buttons' visibility come from the
// same code as later changes of source. No plot stands here until SetValues has run, since AddPlot
// makes none without values.
TPlotArea::TPlotArea(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("plots"));
    const auto radio = [this](const char *name, const QString &text) {
        auto *r = new QRadioButton(text, this);
        r->setObjectName(QLatin1String(name));
        return r;
    };
    rbLast1 = radio("rbLast1", QStringLiteral("1 min"));
    rbLast5 = radio("rbLast5", QStringLiteral("5 min"));
    rbLast15 = radio("rbLast15", QStringLiteral("15 min"));
    // Checked before the toggled signals are connected, so this does not call SetWindow; it
    // matches the 300 seconds WindowSeconds starts with.
    rbLast5->setChecked(true);
    btnPause = new QPushButton(QStringLiteral("Pause"), this);
    btnPause->setObjectName(QStringLiteral("btnPause"));
    btnPause->setCheckable(true);
    btnWhole = new QPushButton(QStringLiteral("Whole drive"), this);
    btnWhole->setObjectName(QStringLiteral("btnWhole"));
    btnAddPlot = new QPushButton(QStringLiteral("Add plot"), this);
    btnAddPlot->setObjectName(QStringLiteral("btnAddPlot"));
    sbTime = new QScrollBar(Qt::Horizontal, this);
    sbTime->setObjectName(QStringLiteral("sbTime"));
    sbTime->setToolTip(QStringLiteral("Scroll back through the session"));
    sbTime->setFocusPolicy(Qt::NoFocus);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(4, 2, 4, 2);
    controls->addWidget(rbLast1);
    controls->addWidget(rbLast5);
    controls->addWidget(rbLast15);
    controls->addWidget(btnPause);
    controls->addWidget(btnWhole);
    controls->addWidget(sbTime, 1);
    controls->addWidget(btnAddPlot);
    // The plots scroll rather than grow the window past the screen.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("plotRows"));
    PlotRows = new QVBoxLayout(holder);
    PlotRows->setContentsMargins(0, 0, 0, 0);
    scrPlots = new QScrollArea(this);
    scrPlots->setObjectName(QStringLiteral("scrPlots"));
    scrPlots->setWidgetResizable(true);
    scrPlots->setFrameShape(QFrame::NoFrame);
    scrPlots->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrPlots->setWidget(holder);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(controls);
    rows->addWidget(scrPlots, 1);

    connect(rbLast1, &QRadioButton::toggled, this, [this](bool on) { if (on) SetWindow(60); });
    connect(rbLast5, &QRadioButton::toggled, this, [this](bool on) { if (on) SetWindow(300); });
    connect(rbLast15, &QRadioButton::toggled, this, [this](bool on) { if (on) SetWindow(900); });
    // Refresh does the right thing both ways: checked, it leaves the span where it was; unchecked,
    // it jumps back to the newest data.
    connect(btnPause, &QPushButton::toggled, this, [this](bool paused) {
        btnPause->setText(paused ? QStringLiteral("Live") : QStringLiteral("Pause"));
        Refresh(End);
    });
    // At least 1 long, because ShowSpan turns away an empty span and End is 0 before any data.
    connect(btnWhole, &QPushButton::clicked, this, [this] { ShowSpan(0, std::max(End, 1.0)); });
    connect(btnAddPlot, &QPushButton::clicked, this, [this] {
        AddPlot({});
        emit LayoutChanged();
    });
    // The bar counts tenths of a second on a clock, else whole exchanges: 125 means 12.5 s or
    // exchange position 125. SetPaused can redraw at once and set the bar back to the old X0,
    // which does no harm since value is this call's own copy. The final Redraw puts the bar where
    // it was dragged.
    connect(sbTime, &QScrollBar::valueChanged, this, [this](int value) {
        if (Syncing)
            return;
        const double scale = Clocked() ? 10.0 : 1.0;
        const double span = X1 - X0;
        SetPaused(true);
        X0 = value / scale;
        X1 = X0 + span;
        Redraw();
    });
    SetSource(nullptr, TMode::Live);
}

// Keeps the address of values, which must outlive the plots. The old plots go first, because they
// hold references to the values and to Formulas. Formulas is filled before the first AddPlot, so
// each new plot finds the ranges complete.
void TPlotArea::SetValues(const TValues &values, const std::vector<std::vector<std::size_t>> &layout)
{
    for (TPlot *plot : Plots)
        delete plot;
    Plots.clear();
    Named = &values;
    Formulas.clear();
    for (std::size_t i = 0; i < values.Size(); ++i)
        Formulas.push_back(FormulaRange(values, i));
    if (!layout.empty()) {
        for (const auto &indexes : layout)
            AddPlot(indexes);
    } else {
        for (const auto &indexes : DefaultPlotPicks(values))   // by meaning, whatever the names
            AddPlot(indexes);
    }
}

std::vector<std::vector<std::size_t>> TPlotArea::Layout() const
{
    std::vector<std::vector<std::size_t>> layout;
    for (const TPlot *plot : Plots)
        layout.push_back(plot->Shown());
    return layout;
}

// Gives null while no values are set. ShownChanged is connected after SetShown, so the first pick
// is not reported as a change of the layout.
TPlot *TPlotArea::AddPlot(const std::vector<std::size_t> &indexes)
{
    if (!Named)
        return nullptr;
    auto *plot = new TPlot(*Named, Formulas, this);
    plot->setObjectName(QStringLiteral("plot%1").arg(Plots.size() + 1));
    plot->SetShown(indexes);
    plot->SetTimeTitle(TimeTitle());
    plot->SetClock(Clocked());
    PlotRows->addWidget(plot, 1);
    Plots.push_back(plot);
    connect(plot, &TPlot::ShownChanged, this, [this] {
        Redraw();
        emit LayoutChanged();
    });
    // Queued, so the redraw runs from the event loop and not inside the plot code that is
    // emitting.
    connect(plot, &TPlot::Widened, this, &TPlotArea::Redraw, Qt::QueuedConnection);
    connect(plot, &TPlot::RemoveAsked, this, [this, plot] { RemovePlot(plot); });
    // The pointer over one plot sets the hover line and readout of every plot.
    connect(plot->View, &TChartView::Hovered, this, [this](double x) { Hover(x); });
    connect(plot->View, &TChartView::Left, this, [this] { Hover(std::nullopt); });
    connect(plot->View, &TChartView::SpanChosen, this, &TPlotArea::ShowSpan);
    // A click chooses a moment only in a drive; live, it does nothing.
    connect(plot->View, &TChartView::Clicked, this, [this](double x) {
        if (Mode == TMode::Drive)
            emit CursorChosen(x);
    });
    connect(plot->View, &TChartView::ZoomOutAsked, this, [this] {
        // half is the whole present span, so the new span is twice as wide about the same middle:
        // 100 to 200 becomes 50 to 250. At the start it is cut at 0: 0 to 100 becomes 0 to 150.
        const double mid = (X0 + X1) / 2, half = X1 - X0;
        ShowSpan(std::max(0.0, mid - half), mid + half);
    });
    Redraw();
    return plot;
}

// Called from the plot's own RemoveAsked signal, so the plot is deleted later: deleting it here
// would destroy the sender while it is still emitting. It leaves Plots at once, so no loop touches
// it again and a second request finds nothing.
void TPlotArea::RemovePlot(TPlot *plot)
{
    const auto at = std::find(Plots.begin(), Plots.end(), plot);
    if (at == Plots.end())
        return;
    Plots.erase(at);
    plot->deleteLater();
    emit LayoutChanged();
}

// Only the pointer is kept, and the series are read again at each redraw, so they must live until
// another source is set. Timed is cleared here, so SetTimed has to be called after this, not
// before.
void TPlotArea::SetSource(const std::vector<TSeries> *series, TMode mode)
{
    Source = series;
    Mode = mode;
    Timed = false;
    End = 0;
    const bool live = mode == TMode::Live;
    rbLast1->setVisible(live);
    rbLast5->setVisible(live);
    rbLast15->setVisible(live);
    btnPause->setVisible(live);
    btnWhole->setVisible(!live);
    // Needs Mode set already, because SetPaused acts only in live mode.
    SetPaused(false);
    for (TPlot *plot : Plots) {
        plot->SetTimeTitle(TimeTitle());
        plot->SetClock(Clocked());
    }
    X0 = 0;
    X1 = live ? WindowSeconds : 1;
    // The span is just 0 to 1 until the first Refresh brings the drive's end and fits it once;
    // later refreshes leave the user's zoom alone.
    FitWhole = !live;   // a drive opens whole
    // Otherwise the readouts would go on showing values of the former source.
    Hover(std::nullopt);
    Redraw();
}

void TPlotArea::Redraw()
{
    // Stands in for a missing source, so the plots are drawn empty rather than skipped.
    static const std::vector<TSeries> none;
    const std::vector<TSeries> &series = Source ? *Source : none;
    for (TPlot *plot : Plots) {
        plot->Draw(series, X0, X1);
        plot->ShowCursor(Cursor);
    }
    AlignPlots();
    SyncScrollBar();
}

// The plots' areas one above the other, so that a moment stands at the same
// place in each: every plot is padded to the widest axes of them all.
void TPlotArea::AlignPlots()
{
    // Two passes: the widest room on each side first, then each plot padded by what it lacks. Left
    // axes of 40 and 65 pixels get 25 and 0. AxisRoom leaves the padding out, so repeated calls do
    // not add up.
    double left = 0, right = 0;
    for (const TPlot *plot : Plots) {
        const auto [l, r] = plot->AxisRoom();
        left = std::max(left, l);
        right = std::max(right, r);
    }
    for (TPlot *plot : Plots) {
        const auto [l, r] = plot->AxisRoom();
        plot->Pad(std::floor(left - l), std::floor(right - r));
    }
}
