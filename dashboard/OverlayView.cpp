/*
 * Draws two drives on one chart, each ticked value as a solid line for the first and a dashed one
 * for the second, both shifted to begin at zero. Ticking a value, SetFirst and a successful
 * OpenSecond change the state and then call Draw, which builds the whole chart again from First,
 * Other and the ticks. SetValues has to come before the drives: it fills the list, whose row
 * numbers serve as value indexes throughout, and drops both drives. The first drive is only
 * pointed at, so it must stay alive until SetFirst or SetValues replaces it; the second is owned
 * here.
 */
#include "OverlayView.h"

#include "Drive.h"
#include "GaugeModel.h"
#include "Gui.h"
#include "ValueOutput.h"

#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor Palette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                          QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b)};

// Points enough for any screen: the series give each column's lowest and highest.
constexpr int Columns = 2000;

// Where a drive's time line starts: its first row.
double StartOf(const TDrive &drive) { return drive.Rows().empty() ? 0 : drive.Rows().front().At; }

} // namespace

TOverlayView::TOverlayView(TReader read, QWidget *parent) : QWidget(parent, Qt::Window), Read(std::move(read))
{
    setObjectName(QStringLiteral("OverlayView"));
    setWindowTitle(QStringLiteral("Two drives - Brivano Dashboard"));
    btnOpenSecond = new QPushButton(QStringLiteral("Open second log…"), this);
    btnOpenSecond->setObjectName(QStringLiteral("btnOpenSecond"));
    lstValues = new QListWidget(this);
    lstValues->setObjectName(QStringLiteral("lstValues"));
    lstValues->setToolTip(QStringLiteral("The values drawn for both drives"));
    View = new QChartView(this);
    NewChart();
    View->setObjectName(QStringLiteral("overlayChart"));
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    // File names go into this label; plain text keeps one that looks like markup from being
    // rendered as such.
    lblSummary->setTextFormat(Qt::PlainText);
    lblSummary->setWordWrap(true);

    auto *side = new QWidget(this);
    auto *sideRows = new QVBoxLayout(side);
    sideRows->setContentsMargins(0, 0, 0, 0);
    sideRows->addWidget(btnOpenSecond);
    sideRows->addWidget(lstValues, 1);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(side);
    split->addWidget(View);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 620});
    auto *rows = new QVBoxLayout(this);
    rows->addWidget(split, 1);
    rows->addWidget(lblSummary);
    resize(860, 480);

    connect(btnOpenSecond, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Open a second log"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Logs (*.alt *.alb)"), QStringLiteral("All files (*)")});
        if (const std::optional<QString> path = Gui::RunSaveDialog(dialog))
            OpenSecond(*path);
    });
    // itemChanged also fires when code sets a tick, so Filling holds Draw back while SetValues or
    // Show goes through the list.
    connect(lstValues, &QListWidget::itemChanged, this, [this] {
        if (!Filling)
            Draw();
    });
}

// Defined here because the header only declares TDrive, and the unique_ptr needs the full type to
// delete it.
TOverlayView::~TOverlayView() = default;

void TOverlayView::NewChart()
{
    // On the first call this is the empty chart that QChartView makes for itself.
    QChart *old = View->chart();
    Chart = new QChart;
    Chart->setAnimationOptions(QChart::NoAnimation);
    Chart->legend()->setAlignment(Qt::AlignTop);
    Chart->setMargins(QMargins(4, 0, 4, 0));
    TimeAxis = new QValueAxis(Chart);
    Chart->addAxis(TimeAxis, Qt::AlignBottom);
    View->setChart(Chart);
    // Deleting the chart also deletes the series and axes added to it, so pointers kept in Drawn
    // are dead from here until Draw clears them.
    delete old;   // the view gives up the chart it showed
}

void TOverlayView::SetValues(const TValues *values)
{
    // The drives' series are matched to values by index, so drives read with the former values
    // cannot stay. The caller gives the first one again through SetFirst.
    Named = values;
    First = nullptr;
    Other.reset();
    SecondName.clear();
    {
        // Adding an item and setting its flags and tick would otherwise draw once or more for each
        // value, with the list half filled.
        Filling = true;
        lstValues->clear();
        if (Named)
            for (const TValueDef &def : Named->Defs()) {
                auto *item = new QListWidgetItem(Gui::FromStd(NameWithUnit(def)), lstValues);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
        Filling = false;
    }
    // Starts with engine speed and throttle ticked where the profile has them, or with its first
    // value when it has neither. Index 0 exists because Empty was ruled out.
    if (Named && !Named->Empty()) {
        std::vector<std::size_t> start;
        if (const auto rpm = FindRole(*Named, TValueRole::EngineSpeed))
            start.push_back(*rpm);
        if (const auto throttle = FindRole(*Named, TValueRole::Throttle))
            start.push_back(*throttle);
        if (start.empty())
            start.push_back(0);
        Show(start);
    } else {
        Draw();
    }
}

void TOverlayView::SetFirst(const TDrive *drive, const QString &name)
{
    First = drive;
    FirstName = name;
    Draw();
}

bool TOverlayView::OpenSecond(const QString &path)
{
    // Without values there is nothing to read a log with or to draw.
    if (!Named)
        return false;
    std::unique_ptr<TDrive> drive = Read(path);
    if (!drive)
        return false;
    // Replaced only after the read has succeeded, so a log that fails leaves the former second
    // drive on the chart.
    Other = std::move(drive);
    SecondName = QFileInfo(path).fileName();
    Draw();
    return true;
}

void TOverlayView::Show(const std::vector<std::size_t> &indexes)
{
    // Sets every tick, on or off, and draws once at the end instead of once per changed item. An
    // index beyond the list matches no row and is ignored.
    Filling = true;
    for (int k = 0; k < lstValues->count(); ++k)
        lstValues->item(k)->setCheckState(std::find(indexes.begin(), indexes.end(), static_cast<std::size_t>(k)) !=
                                                  indexes.end()
                                              ? Qt::Checked
                                              : Qt::Unchecked);
    Filling = false;
    Draw();
}

std::vector<std::size_t> TOverlayView::Shown() const
{
    std::vector<std::size_t> out;
    // Row k is value k, since SetValues adds the items in the order of Defs.
    for (int k = 0; k < lstValues->count(); ++k)
        if (lstValues->item(k)->checkState() == Qt::Checked)
            out.push_back(static_cast<std::size_t>(k));
    return out;
}

QList<QPointF> TOverlayView::DrawnPoints(int drive, std::size_t index) const
{
    // Gives the points as drawn, already shifted to the drive's start. A value that is not ticked,
    // or a drive number other than 0 or 1, gives an empty list.
    for (const TDrawn &d : Drawn)
        if (d.Index == index && (drive == 0 || drive == 1))
            return d.Lines[drive]->points();
    return {};
}

void TOverlayView::Draw()
{
    // A chart made anew: axes taken out of a chart leave their labels behind.
    NewChart();
    Drawn.clear();
    const TDrive *drives[2] = {First, Other.get()};
    // The time line is as long as the longer drive, and at least 1 so that it has a width with no
    // drive at all. Drives from 100 to 160 and from 5 to 95 last 60 and 90, so the length is 90.
    double length = 1;
    for (const TDrive *d : drives)
        if (d)
            length = std::max(length, d->End() - StartOf(*d));
    std::vector<TPlotPoint> points;
    int k = 0;
    for (const std::size_t index : Named ? Shown() : std::vector<std::size_t>()) {
        // The chart takes over the axis and both lines when they are added; Drawn only remembers
        // them for DrawnPoints.
        TDrawn d{index, {new QLineSeries, new QLineSeries}, new QValueAxis};
        const QColor colour = Palette[k++ % std::size(Palette)];
        // k was already raised on the line above, so the first value has k = 1 and its axis on the
        // left, the second k = 2 and the right, and so on in turn.
        Chart->addAxis(d.Axis, k % 2 ? Qt::AlignLeft : Qt::AlignRight);
        d.Axis->setLinePenColor(colour);
        d.Axis->setLabelsColor(colour);
        // One range for both drives, so their heights can be compared. 0 to 1 stands when neither
        // drive has a point; the first point replaces both ends, or a value moving between 80 and
        // 90 would be drawn on a scale from 0.
        double low = 0, high = 1;
        bool any = false;
        for (int which = 0; which < 2; ++which) {
            QLineSeries *line = d.Lines[which];
            QPen pen(colour, which == 0 ? 1.6 : 1.4, which == 0 ? Qt::SolidLine : Qt::DashLine);
            line->setPen(pen);
            const QString name = Gui::FromStd(Named->Defs()[index].Name);
            line->setName(which == 0 ? name : QStringLiteral("%1 (second)").arg(name));
            // A drive that is absent or has no series for this value still gets its line, left
            // empty, so the legend names both.
            if (const TDrive *drive = drives[which]; drive && index < drive->Series().size()) {
                const double start = StartOf(*drive);
                points.clear();
                drive->Series()[index].Plot(start, drive->End(), Columns, points);
                QList<QPointF> shifted;
                shifted.reserve(static_cast<qsizetype>(points.size()));
                for (const TPlotPoint &p : points) {
                    // With a start of 12, a point at 15 is drawn at 3.
                    shifted.append(QPointF(p.X - start, p.Y));
                    low = any ? std::min(low, p.Y) : p.Y;
                    high = any ? std::max(high, p.Y) : p.Y;
                    any = true;
                }
                line->replace(shifted);
            }
            // The series has to be in the chart before an axis can be attached to it.
            Chart->addSeries(line);
            line->attachAxis(TimeAxis);
            line->attachAxis(d.Axis);
        }
        // A value that never moves would give an axis of no height: a flat 5 gets 5 to 6.
        if (high <= low)
            high = low + 1;
        d.Axis->setRange(low, high);
        d.Axis->applyNiceNumbers();
        Drawn.push_back(d);
    }
    TimeAxis->setRange(0, length);
    TimeAxis->applyNiceNumbers();
    // Seconds are named as soon as one drive is timed; the summary below warns when the other is
    // not.
    const bool timed[2] = {First && First->Timed(), Other && Other->Timed()};
    TimeAxis->setTitleText(timed[0] || timed[1] ? QStringLiteral("Seconds from each drive's start")
                                                : QStringLiteral("Replies from each drive's start"));
    QString text;
    if (!First)
        text = QStringLiteral("Open a log to play back first; then a second one to lay over it");
    else if (!Other)
        text = QStringLiteral("%1 (solid); open a second log to lay over it (dashed)").arg(FirstName);
    else
        text = QStringLiteral("%1 solid, %2 dashed, each from its start").arg(FirstName, SecondName);
    if (First && Other && timed[0] != timed[1])
        text += QStringLiteral("; one drive counts seconds and the other replies, so their time lines differ");
    lblSummary->setText(text);
}
