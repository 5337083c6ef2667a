/*
 * Draws one value against another as a cloud of points, with a larger mark for the current pair.
 * Live rows come one by one through AddLive, while a drive is walked whole in Rebuild and its mark
 * is moved by SetCursor. New values, picks or sources all end in Rebuild, which empties the points
 * and starts a new Feed. Dirty means something must be drawn, PointsChanged that the cloud itself
 * is out of date, and Refresh decides when Draw may run. AddLive does not draw, so Refresh must be
 * called after it. Values and drive are held by pointer and must outlive their use here.
 */
#include "ScatterView.h"

#include "Drive.h"
#include "GaugeModel.h"
#include "Gui.h"
#include "ValueOutput.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TScatterView::TScatterView(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ScatterView"));
    setWindowTitle(QStringLiteral("Scatter - Brivano Dashboard"));
    cbAcross = new QComboBox(this);
    cbAcross->setObjectName(QStringLiteral("cbAcross"));
    cbUp = new QComboBox(this);
    cbUp->setObjectName(QStringLiteral("cbUp"));
    for (QComboBox *box : {cbAcross, cbUp}) {
        // Sized by a fixed number of characters, so a long value name does not widen the window.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(16);
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!Filling)
                Rebuild();
        });
    }
    Chart = new QChart;
    Chart->legend()->hide();
    Chart->setMargins(QMargins(4, 4, 4, 4));
    Dots = new QScatterSeries(Chart);
    Dots->setMarkerSize(5);
    Dots->setBorderColor(Qt::transparent);
    Dots->setColor(QColor(0x1f, 0x77, 0xb4, 140));
    Mark = new QScatterSeries(Chart);
    Mark->setMarkerSize(13);
    Mark->setColor(QColor(0xd3, 0x2f, 0x2f));
    Mark->setBorderColor(Qt::black);
    AxisX = new QValueAxis(Chart);
    AxisY = new QValueAxis(Chart);
    Chart->addSeries(Dots);
    Chart->addSeries(Mark);
    Chart->addAxis(AxisX, Qt::AlignBottom);
    Chart->addAxis(AxisY, Qt::AlignLeft);
    // A series can be attached only to an axis of the same chart, so this comes after addSeries
    // and addAxis.
    for (QScatterSeries *s : {Dots, Mark}) {
        s->attachAxis(AxisX);
        s->attachAxis(AxisY);
    }
    View = new QChartView(Chart, this);
    View->setObjectName(QStringLiteral("scatterChart"));
    View->setRenderHint(QPainter::Antialiasing, false);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setTextFormat(Qt::PlainText);

    auto *picks = new QHBoxLayout;
    picks->addWidget(new QLabel(QStringLiteral("Up"), this));
    picks->addWidget(cbUp, 1);
    picks->addWidget(new QLabel(QStringLiteral("across"), this));
    picks->addWidget(cbAcross, 1);
    auto *rows = new QVBoxLayout(this);
    rows->addLayout(picks);
    rows->addWidget(View, 1);
    rows->addWidget(lblSummary);
    resize(720, 480);
}

// Lets go of the drive, so ShowDrive must be called again after a change of values. The lists are
// filled with signals blocked, since each clear and first item would otherwise start a rebuild.
void TScatterView::SetValues(const TValues *values)
{
    Named = values;
    Drive = nullptr;
    {
        const QSignalBlocker a(cbAcross), b(cbUp);
        Filling = true;
        cbAcross->clear();
        cbUp->clear();
        if (Named)
            for (const TValueDef &def : Named->Defs()) {
                cbAcross->addItem(Gui::FromStd(NameWithUnit(def)));
                cbUp->addItem(Gui::FromStd(NameWithUnit(def)));
            }
        Filling = false;
    }
    // Rebuild still runs, to clear the old points and say that there are no values.
    if (!Named || Named->Empty()) {
        Rebuild();
        return;
    }
    // Engine speed across, the trim (else pressure) up: where the fuelling sits.
    const std::size_t last = Named->Size() - 1;
    // Falls back to the first value when the profile has no engine speed.
    const std::size_t across = std::min(FindRole(*Named, TValueRole::EngineSpeed).value_or(0), last);
    std::optional<std::size_t> up = FindTrim(*Named);
    if (!up)
        up = FindRole(*Named, TValueRole::Map);
    // With neither trim nor pressure the second value is taken, or the only one when there is just
    // one.
    Pick(across, std::min(up.value_or(std::min<std::size_t>(1, last)), last));
}

// Indexes outside the profile are ignored. Both boxes change with signals blocked, so the points
// are rebuilt once, with the final pair, and not in between with one old and one new pick.
void TScatterView::Pick(std::size_t across, std::size_t up)
{
    if (!Named || across >= Named->Size() || up >= Named->Size())
        return;
    {
        const QSignalBlocker a(cbAcross), b(cbUp);
        cbAcross->setCurrentIndex(static_cast<int>(across));
        cbUp->setCurrentIndex(static_cast<int>(up));
    }
    Rebuild();
}

void TScatterView::Rebuild()
{
    Points.clear();
    Seen = 0;
    Cursor.reset();
    const bool any = Named && !Named->Empty() && cbAcross->currentIndex() >= 0 && cbUp->currentIndex() >= 0;
    // An empty box has index -1, taken as 0 here only to make the conversion valid; any keeps such
    // a pick from being used.
    Feed = TPairFeed(static_cast<std::size_t>(std::max(0, cbAcross->currentIndex())),
                     static_cast<std::size_t>(std::max(0, cbUp->currentIndex())));
    if (any && Drive) {
        std::vector<std::pair<double, double>> all;
        ForDriveRows(*Drive, 0, Drive->Rows().size(), [&](std::size_t, const TDecodedRow &row) {
            if (row.HasValues)
                if (const auto p = Feed.Add(row.Values))
                    all.push_back(*p);
        });
        Feed.Reset();
        Seen = all.size();
        // Thinned evenly: every part of the drive keeps its share.
        const std::size_t step = (all.size() + MaxPoints - 1) / MaxPoints;
        for (std::size_t k = 0; k < all.size(); k += std::max<std::size_t>(step, 1))
            Points.push_back(all[k]);
    }
    if (any) {
        AxisX->setTitleText(cbAcross->currentText());
        AxisY->setTitleText(cbUp->currentText());
    }
    Dirty = true;
    PointsChanged = true;
    // Lets the new points show at once instead of waiting out the live second.
    Drawn.invalidate();
    Refresh();
}

void TScatterView::StartLive()
{
    Drive = nullptr;
    Rebuild();
}

// Ignored while a drive is shown, so live data cannot mix into its cloud.
void TScatterView::AddLive(const TDecodedRow &row)
{
    if (Drive || !Named || Named->Empty() || !row.HasValues)
        return;
    if (const auto p = Feed.Add(row.Values)) {
        Points.push_back(*p);
        ++Seen;
        // The oldest point goes first, while Seen counts on; the summary tells from the difference
        // that only the latest are drawn.
        if (Points.size() > MaxPoints)
            Points.pop_front();
        // Live, the mark sits on the newest pair.
        Cursor = *p;
        Dirty = true;
        PointsChanged = true;
    }
}

void TScatterView::ShowDrive(const TDrive *drive)
{
    Drive = drive;
    Rebuild();
}

// Works for a drive only; live, AddLive places the mark. The mark disappears unless both values
// have a reading at that row.
void TScatterView::SetCursor(std::size_t row)
{
    if (!Drive || !Named || Named->Empty())
        return;
    const auto x = NewestAt(*Drive, row, static_cast<std::size_t>(std::max(0, cbAcross->currentIndex())));
    const auto y = NewestAt(*Drive, row, static_cast<std::size_t>(std::max(0, cbUp->currentIndex())));
    std::optional<std::pair<double, double>> at;
    if (x && y)
        at = std::pair(*x, *y);
    // Only Dirty is set, so moving through a drive redraws the mark and not the whole cloud.
    if (at != Cursor) {
        Cursor = at;
        Dirty = true;
    }
    Refresh();
}

std::size_t TScatterView::PointCount() const { return Points.size(); }

// Refresh draws nothing while the window is hidden, though points may still arrive. Showing it
// therefore forces a full draw, free of the live limit.
void TScatterView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Dirty = true;
    PointsChanged = true;
    Drawn.invalidate();
    Refresh();
}

void TScatterView::Refresh()
{
    if (!Dirty || !isVisible())
        return;
    // Dirty stays set here, so a later Refresh still draws what was held back. An empty cloud
    // passes, so cleared points vanish at once.
    if (!Drive && Drawn.isValid() && Drawn.elapsed() < 1000 && !Points.empty())
        return;   // live: once a second is enough for a cloud of points
    Dirty = false;
    Drawn.start();
    Draw();
}

void TScatterView::Draw()
{
    Mark->clear();
    if (Cursor)
        Mark->append(Cursor->first, Cursor->second);
    // When only the mark has moved, the dots, axis ranges and summary stay as they are.
    if (!PointsChanged)
        return;
    PointsChanged = false;
    QList<QPointF> dots;
    dots.reserve(static_cast<qsizetype>(Points.size()));
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    bool first = true;
    for (const auto &[x, y] : Points) {
        dots.append(QPointF(x, y));
        // The first point replaces the 0 to 1 default, which would otherwise pull the axes towards
        // zero; the default remains when there are no points.
        if (first) {
            x0 = x1 = x;
            y0 = y1 = y;
            first = false;
        }
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    Dots->replace(dots);
    // A margin so that the outermost points are not cut by the frame.
    const auto pad = [](double &lo, double &hi) {
        // 1000 to 6000 gets 200 on each side. Equal ends would leave an axis of no width, so they
        // get 5 percent of the value but at least 1: 100 becomes 95 to 105, and 14.7 becomes 13.7
        // to 15.7.
        const double m = hi > lo ? (hi - lo) * 0.04 : std::max(1.0, std::abs(lo) * 0.05);
        lo -= m, hi += m;
    };
    pad(x0, x1);
    pad(y0, y1);
    AxisX->setRange(x0, x1);
    AxisY->setRange(y0, y1);
    // Adjusts the range just set to round tick values, so it must come after setRange.
    AxisX->applyNiceNumbers();
    AxisY->applyNiceNumbers();
    if (!Named || Named->Empty())
        lblSummary->setText(QStringLiteral("The profile has no values"));
    else
        lblSummary->setText(Drive ? QStringLiteral("%1 points of the drive played back%2")
                                        .arg(Seen)
                                        .arg(Seen > Points.size() ? QStringLiteral(", %1 drawn").arg(Points.size()) : QString())
                                  : QStringLiteral("%1 points live%2")
                                        .arg(Seen)
                                        .arg(Seen > Points.size() ? QStringLiteral(", the latest %1 drawn").arg(Points.size())
                                                                  : QString()));
}
