// The chart's view: the pointer and the drags as places on the time line.

#include "Plot.h"
#include "PlotParts.h"

#include <QChart>
#include <QMouseEvent>
#include <QRubberBand>

#include <algorithm>
#include <cmath>

using namespace PlotParts;

namespace {

// A span a drag must cover to count as one, in pixels.
constexpr int DragPixels = 6;

} // namespace

TChartView::TChartView(QChart *chart, QWidget *parent) : QChartView(chart, parent)
{
    // Without tracking, moves would arrive only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
    setFocusPolicy(Qt::NoFocus);   // arrow keys belong to the time line
}

void TChartView::SetSpan(double x0, double x1)
{
    X0 = x0;
    X1 = x1;
}

// Linear across the plot area: with 0 to 300 shown on an area from 50 to 450, scene x 250 gives
// 150. Beside the area the result lies outside the span. An area not laid out yet gives X0 instead
// of a division by zero.
double TChartView::PositionAt(int pixelX) const
{
    const QRectF area = chart()->plotArea();
    const double scene = mapToScene(QPoint(pixelX, 0)).x();
    if (area.width() <= 0)
        return X0;
    return X0 + (scene - area.left()) / area.width() * (X1 - X0);
}

// The inverse of PositionAt within the scene; the span must not be empty, since it divides by its
// width.
int TChartView::PixelAt(double x) const
{
    const QRectF area = chart()->plotArea();
    return static_cast<int>(std::lround(area.left() + (x - X0) / (X1 - X0) * area.width()));
}

void TChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (Pressed && Band) {
        // The band covers the full height, as only the horizontal extent counts, and works for
        // drags in either direction. It stays hidden below DragPixels, where a release would count
        // as a click.
        Band->setGeometry(QRect(QPoint(std::min(Origin.x(), pos.x()), 0),
                                QPoint(std::max(Origin.x(), pos.x()), height())));
        Band->setVisible(std::abs(pos.x() - Origin.x()) >= DragPixels);
    }
    emit Hovered(PositionAt(pos.x()));
}

void TChartView::mousePressEvent(QMouseEvent *event)
{
    // Acts on the press and leaves Pressed alone, so a right click never starts a drag.
    if (event->button() == Qt::RightButton) {
        emit ZoomOutAsked();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    Pressed = true;
    Origin = event->position().toPoint();
    // Made at the first left press and used again for later drags.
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
    // A hand's small tremor still counts as a click: 5 pixels are a click, 6 a span.
    if (std::abs(x - Origin.x()) < DragPixels) {
        emit Clicked(PositionAt(x));
        return;
    }
    const double a = PositionAt(Origin.x()), b = PositionAt(x);
    // Ordered, so a drag to the left chooses the same span as one to the right.
    emit SpanChosen(std::min(a, b), std::max(a, b));
}

void TChartView::leaveEvent(QEvent *event)
{
    QChartView::leaveEvent(event);
    emit Left();
}
