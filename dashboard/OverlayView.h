#pragma once
// Two drives over each other, as a window of its own beside the dashboard:
// the drive played back and a second log, each value picked drawn from each
// drive's start on one time line (Qt Charts), the second dashed.

#include "Values.h"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QListWidget;
class QPushButton;
class QValueAxis;
class TDrive;

class TOverlayView : public QWidget {
    Q_OBJECT
public:
    // `read` reads a log with the dashboard's profile, or says why not (a
    // box) and gives none.
    using TReader = std::function<std::unique_ptr<TDrive>(const QString &path)>;

    TOverlayView(TReader read, QWidget *parent = nullptr);
    ~TOverlayView() override;

    void SetValues(const TValues *values);
    // The drive played back (none: nothing to lay over).
    void SetFirst(const TDrive *drive, const QString &name);
    // Reads the second drive; false (said in a box) when it cannot be read.
    bool OpenSecond(const QString &path);
    const TDrive *Second() const { return Other.get(); }
    // The values drawn, by their index in the profile.
    void Show(const std::vector<std::size_t> &indexes);
    std::vector<std::size_t> Shown() const;

    // The points drawn for value `index` of drive 0 (first) or 1 (second).
    QList<QPointF> DrawnPoints(int drive, std::size_t index) const;

    QPushButton *btnOpenSecond;
    QListWidget *lstValues;
    QChartView *View;
    QLabel *lblSummary;

private:
    void NewChart();
    void Draw();

    TReader Read;
    const TValues *Named = nullptr;
    const TDrive *First = nullptr;
    QString FirstName, SecondName;
    std::unique_ptr<TDrive> Other;
    QChart *Chart;
    QValueAxis *TimeAxis;
    // Per drawn value: its line in each drive and its axis.
    struct TDrawn {
        std::size_t Index;
        QLineSeries *Lines[2];
        QValueAxis *Axis;
    };
    std::vector<TDrawn> Drawn;
    bool Filling = false;
};
