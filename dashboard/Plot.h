#pragma once
// Plots of values over the time line (Qt Charts).  Each plot shows the
// values picked for it, each on an axis of its own: the range its formula
// can give, or the range seen so far.  All plots show the same span: live,
// the last 1, 5 or 15 minutes scrolling; paused, any span of the session,
// scrolled back or chosen by dragging across a plot.  Hovering shows the
// values at that point of every plot.  The plots read the series only.

#include "Series.h"
#include "Values.h"

#include <QChartView>
#include <QWidget>

#include <optional>
#include <vector>

class QChart;
class QGraphicsLineItem;
class QLabel;
class QLineSeries;
class QPushButton;
class QRadioButton;
class QRubberBand;
class QScrollArea;
class QScrollBar;
class QToolButton;
class QValueAxis;
class QCategoryAxis;
class QHBoxLayout;
class QVBoxLayout;

// The chart's view: reports where the pointer is and the spans dragged
// across it, as positions on the time line.
class TChartView : public QChartView {
    Q_OBJECT
public:
    TChartView(QChart *chart, QWidget *parent);
    // The time line's span the plot area shows now.
    void SetSpan(double x0, double x1);
    double PositionAt(int pixelX) const;
    int PixelAt(double x) const;   // in the chart's scene

signals:
    void Hovered(double x);
    void Left();
    void Clicked(double x);
    void SpanChosen(double x0, double x1);
    void ZoomOutAsked();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    double X0 = 0, X1 = 1;
    QRubberBand *Band = nullptr;
    QPoint Origin;
    bool Pressed = false;
};

// How a value's axis is scaled.
enum class TAxisRange { Formula, Seen };

class TPlot : public QWidget {
    Q_OBJECT
public:
    TPlot(const TValues &values, const std::vector<std::optional<std::pair<double, double>>> &formulaRanges,
          QWidget *parent = nullptr);

    // The values shown, by their index in the profile.
    void SetShown(const std::vector<std::size_t> &indexes);
    const std::vector<std::size_t> &Shown() const { return Indexes; }
    // The values chosen in a list to search (btnValues); ShownChanged after OK.
    void PickValues();
    void SetAxisRange(std::size_t index, TAxisRange range);
    TAxisRange AxisRange(std::size_t index) const;

    // Draws the series between x0 and x1.
    void Draw(const std::vector<TSeries> &series, double x0, double x1);
    // The values at x under the pointer (none: the pointer left).
    void ShowHover(const std::vector<TSeries> &series, std::optional<double> x, const QString &where);
    void ShowCursor(std::optional<double> x);
    void SetTimeTitle(const QString &title);
    // The time line read as a clock (minutes and seconds) or as plain numbers.
    void SetClock(bool clock);
    // The room the axes take on either side without padding, and the
    // padding that lines this plot's area up with others'.
    std::pair<double, double> AxisRoom() const;
    void Pad(double left, double right);

    // Points drawn for a shown value now (for tests and screenshots).
    QList<QPointF> DrawnPoints(std::size_t index) const;

    QToolButton *btnValues;
    QToolButton *btnRemove;
    QLabel *lblReadout;
    TChartView *View;
    QChart *Chart;

signals:
    void ShownChanged();
    void RemoveAsked();
    // The plot area grew past the pixel columns it was drawn with.
    void Widened();

private:
    void Rebuild();
    void PlaceLine(QGraphicsLineItem *line, std::optional<double> x);
    std::pair<double, double> YRange(const TSeries &series, std::size_t index) const;

    const TValues &Named;
    const std::vector<std::optional<std::pair<double, double>>> &Formulas;
    std::vector<std::size_t> Indexes;
    std::vector<TAxisRange> Ranges;   // per value of the profile
    bool SeenAxes = false;            // every axis fits what was seen
    std::vector<QLineSeries *> Lines;
    std::vector<QValueAxis *> Axes;
    std::vector<std::pair<double, double>> AxisSpans;   // the range each axis was last given
    QCategoryAxis *TimeAxis;
    bool Clock = false;
    QGraphicsLineItem *HoverLine;
    QGraphicsLineItem *CursorLine;
    std::optional<double> HoverAt, CursorAt;
    double PadLeft = 0, PadRight = 0;
    double LaidLeft = 0, LaidRight = 0;   // the padding the plot area was laid out with
    double X0 = 0, X1 = 1;
    int DrawnColumns = 0;
};

// The values the plots show before the user picks: DefaultPlotPicks (GaugeModel.h).

class TPlotArea : public QWidget {
    Q_OBJECT
public:
    enum class TMode { Live, Drive };

    explicit TPlotArea(QWidget *parent = nullptr);

    // A profile's values: plots made anew, `layout` (value indexes per
    // plot) or two plots of the first values when it is empty.
    void SetValues(const TValues &values, const std::vector<std::vector<std::size_t>> &layout);
    std::vector<std::vector<std::size_t>> Layout() const;
    // The series to draw and how the time line runs.
    void SetSource(const std::vector<TSeries> *series, TMode mode);
    // New data up to `end` on the time line: the plots follow it while live.
    void Refresh(double end);
    void SetCursor(std::optional<double> x);

    double SpanStart() const { return X0; }
    double SpanEnd() const { return X1; }
    bool Paused() const;
    void SetPaused(bool paused);
    // The live span in seconds (60, 300 or 900).
    void SetWindow(int seconds);
    int Window() const { return WindowSeconds; }
    void ShowSpan(double x0, double x1);   // pauses
    // The time line is the drive's clock in seconds (else its exchanges).
    void SetTimed(bool timed);
    bool Clocked() const { return Mode == TMode::Live || Timed; }
    // A place on the time line as the plots' readout names it ("2:37.4", "exchange 40").
    QString Where(double x) const;

    QRadioButton *rbLast1;
    QRadioButton *rbLast5;
    QRadioButton *rbLast15;
    QPushButton *btnPause;
    QPushButton *btnWhole;
    QPushButton *btnAddPlot;
    QScrollBar *sbTime;
    QScrollArea *scrPlots;   // the plots, one under the other
    std::vector<TPlot *> Plots;

signals:
    void CursorChosen(double x);
    void LayoutChanged();

private:
    TPlot *AddPlot(const std::vector<std::size_t> &indexes);
    void RemovePlot(TPlot *plot);
    void Redraw();
    void SyncScrollBar();
    void AlignPlots();
    void Hover(std::optional<double> x);
    QString TimeTitle() const;

    const TValues *Named = nullptr;
    std::vector<std::optional<std::pair<double, double>>> Formulas;
    const std::vector<TSeries> *Source = nullptr;
    TMode Mode = TMode::Live;
    QVBoxLayout *PlotRows;
    int WindowSeconds = 300;
    double End = 0;
    double X0 = 0, X1 = 300;
    std::optional<double> Cursor;
    bool Syncing = false;
    bool FitWhole = false;
    bool Timed = false;
};
