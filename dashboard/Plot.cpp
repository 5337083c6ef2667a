// One plot: its values' series and axes, drawn over a span of the time line.

#include "Plot.h"
#include "PlotParts.h"

#include "Board.h"
#include "ValuePicker.h"
#include "Drive.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace PlotParts;

namespace {

// Chosen by the value's index, not its place in the plot, so a value keeps its colour when others
// are added or removed. Value 10 takes colour 10 % 8 = 2, the same as value 2.
const QColor Palette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                          QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                          QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

// 1, 2 or 5 times a power of ten, at least `step`.
double NiceStep(double step)
{
    // Written as a negation so that NaN is caught as well as zero and negative steps, none of
    // which has a usable logarithm.
    if (!(step > 0))
        return 1;
    // For 0.3 the power of ten is 0.1, and 5 times that is the first to reach it: 0.5. For 7 it is
    // 1, none of 1, 2 and 5 is enough, and the result is 10.
    const double ten = std::pow(10.0, std::floor(std::log10(step)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * ten >= step)
            return m * ten;
    return 10 * ten;
}

// A clock's step: 0.1 to 0.5 s, 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, hours.
double ClockStep(double step)
{
    static const double Steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    for (double s : Steps)
        if (s >= step)
            return s;
    // Past an hour the nice numbers count hours: a step of 10800 s is 3 hours, which becomes 5
    // hours, 18000 s.
    return 3600 * NiceStep(step / 3600);
}

} // namespace

TPlot::TPlot(const TValues &values, const std::vector<std::optional<std::pair<double, double>>> &formulaRanges,
             QWidget *parent)
    : QWidget(parent), Named(values), Formulas(formulaRanges), Ranges(values.Size(), TAxisRange::Formula)
{
    setObjectName(QStringLiteral("plot"));
    // Needs an entry in Formulas for each value. Formula stays only where a formula range exists;
    // SetAxisRange and PickValues keep to the same rule.
    for (std::size_t i = 0; i < values.Size(); ++i)
        if (values.Defs()[i].Kind == TValueKind::Word || !Formulas[i])
            Ranges[i] = TAxisRange::Seen;   // a word's whole range hides its movement

    Chart = new QChart;
    Chart->setAnimationOptions(QChart::NoAnimation);
    Chart->legend()->setAlignment(Qt::AlignTop);
    Chart->setMargins(QMargins(4, 0, 4, 0));
    // The chart lays itself out later: its area is known with the padding then in force.
    connect(Chart, &QChart::plotAreaChanged, this, [this](const QRectF &area) {
        // Kept for AxisRoom, which must subtract the padding this area was laid out with, not one
        // set since.
        LaidLeft = PadLeft;
        LaidRight = PadRight;
        // Draw made one column of points per pixel of the width it knew. The slack of 8 lets small
        // shifts of the layout pass without a signal: after 600 columns, a width of 605 is
        // accepted and 620 is reported.
        if (area.width() > DrawnColumns + 8)
            emit Widened();
    });
    TimeAxis = new QCategoryAxis(Chart);
    // Puts each label at its category's end value instead of the middle of the category, so Draw
    // can append a label at exactly its time.
    TimeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    Chart->addAxis(TimeAxis, Qt::AlignBottom);
    View = new TChartView(Chart, this);
    View->setObjectName(QStringLiteral("chart"));
    View->setMinimumHeight(170);
    // Both marks are children of the chart, so they share its coordinates and PlaceLine can use
    // the plot area as it is. The cursor has the higher Z value and covers the hover line where
    // they meet.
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
    btnValues->setToolTip(QStringLiteral("Choose the values this plot shows"));
    // A list to search rather than a menu: a profile may have hundreds of values.
    connect(btnValues, &QToolButton::clicked, this, [this] { PickValues(); });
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
    // Keeps the order given, which decides the axes' sides and whose grid is shown, and drops
    // repeats and indexes past the values: with 10 values, {3, 3, 99} leaves {3}. The lines stay
    // empty until the next Draw.
    Indexes.clear();
    for (std::size_t i : indexes)
        if (i < Named.Size() && std::find(Indexes.begin(), Indexes.end(), i) == Indexes.end())
            Indexes.push_back(i);
    Rebuild();
}

void TPlot::PickValues()
{
    TValuePicker picker(Named, Indexes, SeenAxes, this);
    // A cancelled picker leaves values and ranges untouched.
    if (picker.exec() != QDialog::Accepted)
        return;
    SeenAxes = picker.Seen();
    // The picker has one choice for the whole plot, so it replaces the range of every value, shown
    // or not. The ranges are set before SetShown and the signal, so whoever draws in answer finds
    // them in place.
    for (std::size_t i = 0; i < Ranges.size(); ++i)
        Ranges[i] = SeenAxes || !Formulas[i] ? TAxisRange::Seen : TAxisRange::Formula;
    SetShown(picker.Shown());
    emit ShownChanged();
}

void TPlot::SetAxisRange(std::size_t index, TAxisRange range)
{
    // Asking for a formula range where there is none gives the seen range. The axis itself follows
    // at the next Draw.
    if (index < Ranges.size())
        Ranges[index] = range == TAxisRange::Formula && !Formulas[index] ? TAxisRange::Seen : range;
}

TAxisRange TPlot::AxisRange(std::size_t index) const { return Ranges.at(index); }

void TPlot::Rebuild()
{
    // The chart gives up a series or axis when it is removed, so each must be deleted here.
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
    // Lines, Axes and AxisSpans run parallel to Indexes, one entry for each k. YRange widens a
    // flat (0, 0), so this start value differs from what it returns and the first Draw sets the
    // new axis.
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
        // Each axis has its own scale, so only the first one's grid is shown; several would cross
        // without matching.
        axis->setGridLineVisible(k == 0);
        Chart->addAxis(axis, k % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
        // Both axes and the series must belong to the chart by now for the attaching to work.
        line->attachAxis(TimeAxis);
        line->attachAxis(axis);
        Lines.push_back(line);
        Axes.push_back(axis);
    }
}

std::pair<double, double> TPlot::YRange(const TSeries &series, std::size_t index) const
{
    // 0 to 1 remains for a series with no values yet.
    std::pair<double, double> r{0, 1};
    if (Ranges[index] == TAxisRange::Formula && Formulas[index])
        r = *Formulas[index];
    else if (series.Lowest())
        r = {*series.Lowest(), *series.Highest()};
    if (r.second > r.first)
        return r;
    // The margin is 5 percent of the value but at least 1: a flat 400 gets 380 to 420, a flat 3
    // gets 2 to 4.
    const double margin = std::max(1.0, std::abs(r.first) * 0.05);   // a flat line sits in the middle
    return {r.first - margin, r.second + margin};
}

void TPlot::Draw(const std::vector<TSeries> &series, double x0, double x1)
{
    // PlaceLine works from these, also when ShowCursor calls it between two draws.
    X0 = x0;
    X1 = x1;
    View->SetSpan(x0, x1);
    // A label at each step: a clock steps by whole seconds, minutes and hours.
    const double step = Clock ? ClockStep((x1 - x0) / 6) : NiceStep((x1 - x0) / 6);
    // The labels are tied to the former span, so all of them go before the new start is set and
    // new ones are appended.
    for (const QString &label : TimeAxis->categoriesLabels())
        TimeAxis->remove(label);
    TimeAxis->setStartValue(x0);
    // Starts at the first multiple of the step inside the span: from 12 with a step of 5, at 15.
    // The small allowance keeps a label that falls on x1 when the repeated adding has rounded
    // slightly upwards.
    for (double t = std::ceil(x0 / step) * step; t <= x1 + step * 1e-9; t += step) {
        const QString label = Clock ? QString::fromStdString(ClockText(t, step < 1 ? 1 : 0))
                                    : QString::number(t, 'g', 8);
        // The axis knows a category by its text, so two times that read alike get one label.
        if (!TimeAxis->categoriesLabels().contains(label))
            TimeAxis->append(label, t);
    }
    TimeAxis->setRange(x0, x1);
    // A pixel column each; before the chart is laid out, the view's width
    // (and once it is, drawn again if that was too few).
    const int area = static_cast<int>(Chart->plotArea().width());
    const int columns = std::max(area >= 50 ? area : View->width(), 50);
    DrawnColumns = columns;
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
        // The range asked for is compared, not the one applyNiceNumbers made of it; otherwise a
        // rounded axis would look changed at each draw.
        if (AxisSpans[k] != range) {
            AxisSpans[k] = range;
            Axes[k]->setRange(range.first, range.second);
            Axes[k]->applyNiceNumbers();
        }
    }
    // The marks keep their times; a new span moves them to other pixels or out of sight.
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
    // No time set, a time outside the span or a chart without a laid out area all hide the line.
    if (!x || *x < X0 || *x > X1 || area.width() <= 0) {
        line->hide();
        return;
    }
    // With a span of 10 to 70 and an area 600 wide from 50, time 25 lies a quarter of the way
    // along: 50 + 150 = 200.
    const double px = area.left() + (*x - X0) / (X1 - X0) * area.width();
    line->setLine(px, area.top(), px, area.bottom());
    line->show();
}

void TPlot::SetTimeTitle(const QString &title) { TimeAxis->setTitleText(title); }

// Takes effect at the next Draw, which picks the steps and the label text by it.
void TPlot::SetClock(bool clock) { Clock = clock; }

std::pair<double, double> TPlot::AxisRoom() const
{
    // The room left and right of the plot area without the padding. An area starting at 70, laid
    // out with a padding of 20, gives 50, and still does right after Pad has asked for another
    // padding.
    const QRectF area = Chart->plotArea();
    return {area.left() - LaidLeft, Chart->size().width() - area.right() - LaidRight};
}

void TPlot::Pad(double left, double right)
{
    // Setting margins lays the chart out again, so an unchanged padding stops here.
    if (left == PadLeft && right == PadRight)
        return;
    PadLeft = left;
    PadRight = right;
    Chart->setMargins(QMargins(4 + static_cast<int>(left), 0, 4 + static_cast<int>(right), 0));
}

void TPlot::ShowCursor(std::optional<double> x)
{
    // Remembered so that Draw can put the cursor back after the span changes; an empty value hides
    // it.
    CursorAt = x;
    PlaceLine(CursorLine, x);
}
