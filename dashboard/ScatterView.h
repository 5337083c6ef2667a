#pragma once
// Two values against each other, as a window of its own beside the
// dashboard: a point per row that carries the value up the side, with the
// newest value across (Qt Charts).  Over the drive played back, or the live
// session's latest MaxPoints rows; the point at the cursor (or the newest,
// live) stands out.

#include "DecodedRow.h"
#include "DeskModel.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QScatterSeries;
class QValueAxis;
class TDrive;

class TScatterView : public QWidget {
    Q_OBJECT
public:
    // The most points drawn (each is an item of the chart's scene): a
    // longer drive is thinned evenly, a live session keeps its latest and
    // is drawn again at most once a second.
    static constexpr std::size_t MaxPoints = 4000;

    explicit TScatterView(QWidget *parent = nullptr);

    void SetValues(const TValues *values);
    void Pick(std::size_t across, std::size_t up);
    void StartLive();
    void AddLive(const TDecodedRow &row);
    void ShowDrive(const TDrive *drive);
    void SetCursor(std::size_t row);
    void Refresh();

    // The points drawn now (for tests and pictures).
    std::size_t PointCount() const;
    std::optional<std::pair<double, double>> Marked() const { return Cursor; }

    QComboBox *cbAcross;
    QComboBox *cbUp;
    QChartView *View;
    QLabel *lblSummary;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Rebuild();
    void Draw();

    const TValues *Named = nullptr;
    const TDrive *Drive = nullptr;
    TPairFeed Feed{0, 0};
    std::deque<std::pair<double, double>> Points;
    std::size_t Seen = 0;   // pairs taken, the thinned or dropped ones too
    std::optional<std::pair<double, double>> Cursor;
    QChart *Chart;
    QScatterSeries *Dots;
    QScatterSeries *Mark;
    QValueAxis *AxisX;
    QValueAxis *AxisY;
    QElapsedTimer Drawn;   // since the last drawing
    bool Dirty = false;
    bool PointsChanged = false;   // else only the marked point moved
    bool Filling = false;
};
