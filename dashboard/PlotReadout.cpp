// The plots' readout: the values under the pointer, and places on the time line named.

#include "Plot.h"
#include "PlotParts.h"

#include "Drive.h"

#include <QLabel>

#include <cmath>

using namespace PlotParts;

// Without a position the line and the text are both cleared. A value with no reading at x still
// gets its place, as "--", so the readout keeps its order while the pointer moves.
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
        // With no source the series are empty, so an index picked from the profile may have
        // nothing behind it.
        if (i >= series.size())
            continue;
        const TValueDef &def = Named.Defs()[i];
        const std::optional<TSeriesReading> r = series[i].At(*x);
        QString value = QStringLiteral("--");
        // An exact reading is one number; otherwise the lowest and highest are shown as a range.
        if (r && r->Exact)
            value = Text(ShownValue(r->Low));
        else if (r)
            value = Text(ShownValue(r->Low)) + QStringLiteral("…") + Text(ShownValue(r->High));
        parts << Text(def.Name) + QStringLiteral(" ") + value + (def.Unit.empty() ? QString() : QStringLiteral(" ") + Text(def.Unit));
    }
    lblReadout->setText(parts.join(QStringLiteral("   ")));
}

QString TPlotArea::TimeTitle() const
{
    if (Mode == TMode::Live)
        return QStringLiteral("time since Connect");
    return Timed ? QStringLiteral("time of the drive") : QStringLiteral("exchanges of the log");
}

QString TPlotArea::Where(double x) const
{
    // Positions count from 0 but exchanges are named from 1: 39.6 gives "exchange 40".
    if (!Clocked())
        return QStringLiteral("exchange %1").arg(static_cast<long long>(std::floor(x)) + 1);
    return QString::fromStdString(ClockText(x, 1));
}

void TPlotArea::SetTimed(bool timed)
{
    // Live is on the clock anyway, so the flag is kept for a drive only. Titles and clock style
    // change before the redraw.
    Timed = Mode == TMode::Drive && timed;
    for (TPlot *plot : Plots) {
        plot->SetTimeTitle(TimeTitle());
        plot->SetClock(Clocked());
    }
    Redraw();
}

void TPlotArea::Hover(std::optional<double> x)
{
    static const std::vector<TSeries> none;
    const std::vector<TSeries> &series = Source ? *Source : none;
    for (TPlot *plot : Plots)
        plot->ShowHover(series, x, x ? Where(*x) : QString());
}

