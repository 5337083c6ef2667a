#include "Plot.h"

#include "Board.h"
#include "ValueOutput.h"

#include <QAction>
#include <QChart>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

const QColor Palette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                          QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                          QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

QString Text(const std::string &s) { return QString::fromStdString(s); }

QString NameAndUnit(const TValueDef &def) { return Text(NameWithUnit(def)); }

// A span a drag must cover to count as one, in pixels.
constexpr int DragPixels = 6;

// 1, 2 or 5 times a power of ten, at least `step`.
double NiceStep(double step)
{
    if (!(step > 0))
        return 1;
    const double ten = std::pow(10.0, std::floor(std::log10(step)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * ten >= step)
            return m * ten;
    return 10 * ten;
}

} // namespace

// ---- the chart's view -------------------------------------------------------

TChartView::TChartView(QChart *chart, QWidget *parent) : QChartView(chart, parent)
{
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
    setFocusPolicy(Qt::NoFocus);   // arrow keys belong to the time line
}

void TChartView::SetSpan(double x0, double x1)
{
    X0 = x0;
    X1 = x1;
}

double TChartView::PositionAt(int pixelX) const
{
    const QRectF area = chart()->plotArea();
    const double scene = mapToScene(QPoint(pixelX, 0)).x();
    if (area.width() <= 0)
        return X0;
    return X0 + (scene - area.left()) / area.width() * (X1 - X0);
}

int TChartView::PixelAt(double x) const
{
    const QRectF area = chart()->plotArea();
    return static_cast<int>(std::lround(area.left() + (x - X0) / (X1 - X0) * area.width()));
}

void TChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (Pressed && Band) {
        Band->setGeometry(QRect(QPoint(std::min(Origin.x(), pos.x()), 0),
                                QPoint(std::max(Origin.x(), pos.x()), height())));
        Band->setVisible(std::abs(pos.x() - Origin.x()) >= DragPixels);
    }
    emit Hovered(PositionAt(pos.x()));
}

void TChartView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        emit ZoomOutAsked();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    Pressed = true;
    Origin = event->position().toPoint();
    if (!Band)
        Band = new QRubberBand(QRubberBand::Rectangle, this);
    Band->hide();
}

void TChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!Pressed || event->button() != Qt::LeftButton)
        return;
    Pressed = false;
    if (Band)
        Band->hide();
    const int x = event->position().toPoint().x();
    if (std::abs(x - Origin.x()) < DragPixels) {
        emit Clicked(PositionAt(x));
        return;
    }
    const double a = PositionAt(Origin.x()), b = PositionAt(x);
    emit SpanChosen(std::min(a, b), std::max(a, b));
}

void TChartView::leaveEvent(QEvent *event)
{
    QChartView::leaveEvent(event);
    emit Left();
}

// ---- one plot ---------------------------------------------------------------

TPlot::TPlot(const TValues &values, const std::vector<std::optional<std::pair<double, double>>> &formulaRanges,
             QWidget *parent)
    : QWidget(parent), Named(values), Formulas(formulaRanges), Ranges(values.Size(), TAxisRange::Formula)
{
    setObjectName(QStringLiteral("plot"));
    for (std::size_t i = 0; i < values.Size(); ++i)
        if (values.Defs()[i].Kind == TValueKind::Word || !Formulas[i])
            Ranges[i] = TAxisRange::Seen;   // a word's whole range hides its movement

    Chart = new QChart;
    Chart->setAnimationOptions(QChart::NoAnimation);
    Chart->legend()->setAlignment(Qt::AlignTop);
    Chart->setMargins(QMargins(4, 0, 4, 0));
    // The chart lays itself out later: its area is known with the padding then in force.
    connect(Chart, &QChart::plotAreaChanged, this, [this] {
        LaidLeft = PadLeft;
        LaidRight = PadRight;
    });
    TimeAxis = new QValueAxis(Chart);
    TimeAxis->setLabelFormat(QStringLiteral("%.8g"));
    TimeAxis->setTickType(QValueAxis::TicksDynamic);
    TimeAxis->setTickAnchor(0);
    Chart->addAxis(TimeAxis, Qt::AlignBottom);
    View = new TChartView(Chart, this);
    View->setObjectName(QStringLiteral("chart"));
    View->setMinimumHeight(170);
    HoverLine = new QGraphicsLineItem(Chart);
    HoverLine->setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
    HoverLine->setZValue(20);
    HoverLine->hide();
    CursorLine = new QGraphicsLineItem(Chart);
    CursorLine->setPen(QPen(QColor(0xd0, 0x20, 0x20), 2));
    CursorLine->setZValue(21);
    CursorLine->hide();

    btnValues = new QToolButton(this);
    btnValues->setObjectName(QStringLiteral("btnValues"));
    btnValues->setText(QStringLiteral("Values"));
    btnValues->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(btnValues);
    for (std::size_t i = 0; i < values.Size(); ++i) {
        QAction *pick = menu->addAction(NameAndUnit(values.Defs()[i]));
        pick->setCheckable(true);
        pick->setData(static_cast<qulonglong>(i));
        connect(pick, &QAction::toggled, this, [this, i](bool on) {
            std::vector<std::size_t> shown = Indexes;
            const auto at = std::find(shown.begin(), shown.end(), i);
            if (on && at == shown.end())
                shown.push_back(i);
            else if (!on && at != shown.end())
                shown.erase(at);
            else
                return;
            SetShown(shown);
            emit ShownChanged();
        });
    }
    menu->addSeparator();
    QAction *seen = menu->addAction(QStringLiteral("Axes fit what was seen"));
    seen->setObjectName(QStringLiteral("actSeen"));
    seen->setCheckable(true);
    connect(seen, &QAction::toggled, this, [this](bool on) {
        for (std::size_t i = 0; i < Ranges.size(); ++i)
            Ranges[i] = on || !Formulas[i] ? TAxisRange::Seen : TAxisRange::Formula;
    });
    btnValues->setMenu(menu);
    btnRemove = new QToolButton(this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnRemove->setText(QStringLiteral("Remove"));
    btnRemove->setToolTip(QStringLiteral("Remove this plot"));
    connect(btnRemove, &QToolButton::clicked, this, &TPlot::RemoveAsked);
    lblReadout = new QLabel(this);
    lblReadout->setObjectName(QStringLiteral("lblReadout"));
    lblReadout->setTextFormat(Qt::PlainText);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(btnValues);
    head->addWidget(lblReadout, 1);
    head->addWidget(btnRemove);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addLayout(head);
    rows->addWidget(View, 1);
}

void TPlot::SetShown(const std::vector<std::size_t> &indexes)
{
    Indexes.clear();
    for (std::size_t i : indexes)
        if (i < Named.Size() && std::find(Indexes.begin(), Indexes.end(), i) == Indexes.end())
            Indexes.push_back(i);
    const QList<QAction *> actions = btnValues->menu()->actions();
    for (QAction *a : actions) {
        if (!a->isCheckable() || a->data().isNull())
            continue;
        const QSignalBlocker quiet(a);
        const auto i = static_cast<std::size_t>(a->data().toULongLong());
        a->setChecked(std::find(Indexes.begin(), Indexes.end(), i) != Indexes.end());
    }
    Rebuild();
}

void TPlot::SetAxisRange(std::size_t index, TAxisRange range)
{
    if (index < Ranges.size())
        Ranges[index] = range == TAxisRange::Formula && !Formulas[index] ? TAxisRange::Seen : range;
}

TAxisRange TPlot::AxisRange(std::size_t index) const { return Ranges.at(index); }

void TPlot::Rebuild()
{
    for (QLineSeries *line : Lines) {
        Chart->removeSeries(line);
        delete line;
    }
    for (QValueAxis *axis : Axes) {
        Chart->removeAxis(axis);
        delete axis;
    }
    Lines.clear();
    Axes.clear();
    AxisSpans.assign(Indexes.size(), std::pair<double, double>(0, 0));
    for (std::size_t k = 0; k < Indexes.size(); ++k) {
        const TValueDef &def = Named.Defs()[Indexes[k]];
        const QColor colour = Palette[Indexes[k] % std::size(Palette)];
        auto *line = new QLineSeries;
        line->setName(NameAndUnit(def));
        line->setPen(QPen(colour, 1.5));
        Chart->addSeries(line);
        auto *axis = new QValueAxis;
        axis->setLabelsColor(colour);
        axis->setLinePenColor(colour);
        axis->setTickCount(5);
        axis->setLabelFormat(QStringLiteral("%.6g"));
        axis->setGridLineVisible(k == 0);
        Chart->addAxis(axis, k % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
        line->attachAxis(TimeAxis);
        line->attachAxis(axis);
        Lines.push_back(line);
        Axes.push_back(axis);
    }
}

std::pair<double, double> TPlot::YRange(const TSeries &series, std::size_t index) const
{
    std::pair<double, double> r{0, 1};
    if (Ranges[index] == TAxisRange::Formula && Formulas[index])
        r = *Formulas[index];
    else if (series.Lowest())
        r = {*series.Lowest(), *series.Highest()};
    if (r.second > r.first)
        return r;
    const double margin = std::max(1.0, std::abs(r.first) * 0.05);   // a flat line sits in the middle
    return {r.first - margin, r.second + margin};
}

void TPlot::Draw(const std::vector<TSeries> &series, double x0, double x1)
{
    X0 = x0;
    X1 = x1;
    View->SetSpan(x0, x1);
    // The step first: a small step left from a short span would make a
    // tick for every step of the long one.
    TimeAxis->setTickInterval(NiceStep((x1 - x0) / 6));
    TimeAxis->setRange(x0, x1);
    const int columns = std::max(50, static_cast<int>(Chart->plotArea().width()));
    std::vector<TPlotPoint> pts;
    for (std::size_t k = 0; k < Indexes.size(); ++k) {
        const std::size_t i = Indexes[k];
        if (i >= series.size())
            continue;
        series[i].Plot(x0, x1, columns, pts);
        QList<QPointF> list;
        list.reserve(static_cast<qsizetype>(pts.size()));
        for (const TPlotPoint &p : pts)
            list.append(QPointF(p.X, p.Y));
        Lines[k]->replace(list);
        // Only a range that changed is set: each change lays the series out again.
        const std::pair<double, double> range = YRange(series[i], i);
        if (AxisSpans[k] != range) {
            AxisSpans[k] = range;
            Axes[k]->setRange(range.first, range.second);
            Axes[k]->applyNiceNumbers();
        }
    }
    PlaceLine(HoverLine, HoverAt);
    PlaceLine(CursorLine, CursorAt);
}

QList<QPointF> TPlot::DrawnPoints(std::size_t index) const
{
    const auto at = std::find(Indexes.begin(), Indexes.end(), index);
    if (at == Indexes.end())
        return {};
    return Lines[static_cast<std::size_t>(at - Indexes.begin())]->points();
}

void TPlot::PlaceLine(QGraphicsLineItem *line, std::optional<double> x)
{
    const QRectF area = Chart->plotArea();
    if (!x || *x < X0 || *x > X1 || area.width() <= 0) {
        line->hide();
        return;
    }
    const double px = area.left() + (*x - X0) / (X1 - X0) * area.width();
    line->setLine(px, area.top(), px, area.bottom());
    line->show();
}

void TPlot::ShowHover(const std::vector<TSeries> &series, std::optional<double> x, const QString &where)
{
    HoverAt = x;
    PlaceLine(HoverLine, x);
    if (!x) {
        lblReadout->clear();
        return;
    }
    QStringList parts{where};
    for (std::size_t i : Indexes) {
        if (i >= series.size())
            continue;
        const TValueDef &def = Named.Defs()[i];
        const std::optional<TSeriesReading> r = series[i].At(*x);
        QString value = QStringLiteral("--");
        if (r && r->Exact)
            value = Text(ShownValue(r->Low));
        else if (r)
            value = Text(ShownValue(r->Low)) + QStringLiteral("…") + Text(ShownValue(r->High));
        parts << Text(def.Name) + QStringLiteral(" ") + value + (def.Unit.empty() ? QString() : QStringLiteral(" ") + Text(def.Unit));
    }
    lblReadout->setText(parts.join(QStringLiteral("   ")));
}

void TPlot::SetTimeTitle(const QString &title) { TimeAxis->setTitleText(title); }

std::pair<double, double> TPlot::AxisRoom() const
{
    const QRectF area = Chart->plotArea();
    return {area.left() - LaidLeft, Chart->size().width() - area.right() - LaidRight};
}

void TPlot::Pad(double left, double right)
{
    if (left == PadLeft && right == PadRight)
        return;
    PadLeft = left;
    PadRight = right;
    Chart->setMargins(QMargins(4 + static_cast<int>(left), 0, 4 + static_cast<int>(right), 0));
}

void TPlot::ShowCursor(std::optional<double> x)
{
    CursorAt = x;
    PlaceLine(CursorLine, x);
}

// ---- the plots together -----------------------------------------------------

std::vector<std::size_t> DefaultPlotValues(const TValues &values)
{
    // What a driver looks at first, by the names the stream profiles use.
    static const char *const Preferred[] = {"EngineSpeed", "Throttle", "Coolant", "MAP"};
    std::vector<std::size_t> picked;
    for (const char *name : Preferred)
        for (std::size_t i = 0; i < values.Size(); ++i)
            if (SameText(values.Defs()[i].Name, name)) {
                picked.push_back(i);
                break;
            }
    if (picked.size() == std::size(Preferred))
        return picked;
    picked.clear();
    for (std::size_t i = 0; i < values.Size() && picked.size() < 4; ++i)
        if (values.Defs()[i].Kind != TValueKind::Bit)
            picked.push_back(i);
    for (std::size_t i = 0; i < values.Size() && picked.size() < 4; ++i)
        if (values.Defs()[i].Kind == TValueKind::Bit)
            picked.push_back(i);
    return picked;
}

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
    PlotRows = new QVBoxLayout;
    PlotRows->setContentsMargins(0, 0, 0, 0);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(controls);
    rows->addLayout(PlotRows, 1);

    connect(rbLast1, &QRadioButton::toggled, this, [this](bool on) { if (on) SetWindow(60); });
    connect(rbLast5, &QRadioButton::toggled, this, [this](bool on) { if (on) SetWindow(300); });
    connect(rbLast15, &QRadioButton::toggled, this, [this](bool on) { if (on) SetWindow(900); });
    connect(btnPause, &QPushButton::toggled, this, [this](bool paused) {
        btnPause->setText(paused ? QStringLiteral("Live") : QStringLiteral("Pause"));
        Refresh(End);
    });
    connect(btnWhole, &QPushButton::clicked, this, [this] { ShowSpan(0, std::max(End, 1.0)); });
    connect(btnAddPlot, &QPushButton::clicked, this, [this] {
        AddPlot({});
        emit LayoutChanged();
    });
    connect(sbTime, &QScrollBar::valueChanged, this, [this](int value) {
        if (Syncing)
            return;
        const double scale = Mode == TMode::Live ? 10.0 : 1.0;
        const double span = X1 - X0;
        SetPaused(true);
        X0 = value / scale;
        X1 = X0 + span;
        Redraw();
    });
    SetSource(nullptr, TMode::Live);
}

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
        const std::vector<std::size_t> first = DefaultPlotValues(values);
        if (!first.empty())
            AddPlot({first.begin(), first.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, first.size()))});
        if (first.size() > 2)
            AddPlot({first.begin() + 2, first.end()});
    }
}

std::vector<std::vector<std::size_t>> TPlotArea::Layout() const
{
    std::vector<std::vector<std::size_t>> layout;
    for (const TPlot *plot : Plots)
        layout.push_back(plot->Shown());
    return layout;
}

TPlot *TPlotArea::AddPlot(const std::vector<std::size_t> &indexes)
{
    if (!Named)
        return nullptr;
    auto *plot = new TPlot(*Named, Formulas, this);
    plot->setObjectName(QStringLiteral("plot%1").arg(Plots.size() + 1));
    plot->SetShown(indexes);
    plot->SetTimeTitle(TimeTitle());
    PlotRows->addWidget(plot, 1);
    Plots.push_back(plot);
    connect(plot, &TPlot::ShownChanged, this, [this] {
        Redraw();
        emit LayoutChanged();
    });
    connect(plot, &TPlot::RemoveAsked, this, [this, plot] { RemovePlot(plot); });
    connect(plot->View, &TChartView::Hovered, this, [this](double x) { Hover(x); });
    connect(plot->View, &TChartView::Left, this, [this] { Hover(std::nullopt); });
    connect(plot->View, &TChartView::SpanChosen, this, &TPlotArea::ShowSpan);
    connect(plot->View, &TChartView::Clicked, this, [this](double x) {
        if (Mode == TMode::Drive)
            emit CursorChosen(x);
    });
    connect(plot->View, &TChartView::ZoomOutAsked, this, [this] {
        const double mid = (X0 + X1) / 2, half = X1 - X0;
        ShowSpan(std::max(0.0, mid - half), mid + half);
    });
    Redraw();
    return plot;
}

void TPlotArea::RemovePlot(TPlot *plot)
{
    const auto at = std::find(Plots.begin(), Plots.end(), plot);
    if (at == Plots.end())
        return;
    Plots.erase(at);
    plot->deleteLater();
    emit LayoutChanged();
}

void TPlotArea::SetSource(const std::vector<TSeries> *series, TMode mode)
{
    Source = series;
    Mode = mode;
    End = 0;
    const bool live = mode == TMode::Live;
    rbLast1->setVisible(live);
    rbLast5->setVisible(live);
    rbLast15->setVisible(live);
    btnPause->setVisible(live);
    btnWhole->setVisible(!live);
    SetPaused(false);
    for (TPlot *plot : Plots)
        plot->SetTimeTitle(TimeTitle());
    X0 = 0;
    X1 = live ? WindowSeconds : 1;
    FitWhole = !live;   // a drive opens whole
    Hover(std::nullopt);
    Redraw();
}

bool TPlotArea::Paused() const { return Mode == TMode::Drive || btnPause->isChecked(); }

void TPlotArea::SetPaused(bool paused)
{
    if (Mode == TMode::Live && btnPause->isChecked() != paused)
        btnPause->setChecked(paused);
}

void TPlotArea::SetWindow(int seconds)
{
    WindowSeconds = seconds;
    const QSignalBlocker b1(rbLast1), b5(rbLast5), b15(rbLast15);
    rbLast1->setChecked(seconds == 60);
    rbLast5->setChecked(seconds == 300);
    rbLast15->setChecked(seconds == 900);
    if (Paused()) {
        X0 = std::max(0.0, X1 - seconds);
        X1 = X0 + seconds;
    }
    Refresh(End);
}

void TPlotArea::ShowSpan(double x0, double x1)
{
    if (!(x1 > x0))
        return;
    SetPaused(true);
    X0 = x0;
    X1 = x1;
    Redraw();
}

void TPlotArea::Refresh(double end)
{
    End = end;
    if (Mode == TMode::Live && !Paused()) {
        X1 = std::max<double>(End, WindowSeconds);
        X0 = X1 - WindowSeconds;
    } else if (Mode == TMode::Drive && FitWhole) {
        X0 = 0;
        X1 = std::max(End, 1.0);
        FitWhole = false;
    }
    Redraw();
}

void TPlotArea::SetCursor(std::optional<double> x)
{
    Cursor = x;
    for (TPlot *plot : Plots)
        plot->ShowCursor(x);
}

void TPlotArea::Redraw()
{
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

void TPlotArea::SyncScrollBar()
{
    const double scale = Mode == TMode::Live ? 10.0 : 1.0;
    const double span = X1 - X0;
    const double last = std::max(0.0, std::max(End, X1) - span);
    Syncing = true;
    sbTime->setRange(0, static_cast<int>(std::ceil(last * scale)));
    sbTime->setPageStep(std::max(1, static_cast<int>(span * scale)));
    sbTime->setSingleStep(std::max(1, static_cast<int>(span * scale / 10)));
    sbTime->setValue(static_cast<int>(std::lround(X0 * scale)));
    Syncing = false;
}

QString TPlotArea::TimeTitle() const
{
    return Mode == TMode::Drive ? QStringLiteral("exchanges of the log") : QStringLiteral("seconds since Connect");
}

QString TPlotArea::Where(double x) const
{
    if (Mode == TMode::Drive)
        return QStringLiteral("exchange %1").arg(static_cast<long long>(std::floor(x)) + 1);
    return QStringLiteral("%1 s").arg(x, 0, 'f', 1);
}

void TPlotArea::Hover(std::optional<double> x)
{
    static const std::vector<TSeries> none;
    const std::vector<TSeries> &series = Source ? *Source : none;
    for (TPlot *plot : Plots)
        plot->ShowHover(series, x, x ? Where(*x) : QString());
}
