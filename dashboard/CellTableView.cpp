/*
 * Averages one value in cells of two others and paints the means as a coloured grid. The three
 * combo boxes hold the picks; Rebuild turns them into new axes and an empty table, refills it from
 * the drive if one is shown, and has it drawn. Live rows only change the table and mark it dirty,
 * and a later Refresh draws it if the window is visible. SetValues comes before the rest, since
 * the picks are indexes into its values. Values and drive are held by pointer, not owned, so they
 * must live as long as they are set here.
 */
#include "CellTableView.h"

#include "Board.h"
#include "DeskModel.h"
#include "Drive.h"
#include "GaugeModel.h"
#include "Gui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Draw sets this role on each cell every time, so the old frame goes when the new one comes.
constexpr int FramedRole = Qt::UserRole + 1;

// Frames the cell where the engine runs.
class TFrameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(FramedRole).toBool())
            return;
        painter->save();
        painter->setPen(QPen(Qt::black, 3));
        painter->setBrush(Qt::NoBrush);
        // The 3 pixel pen reaches one pixel to each side of its line, so the rectangle is drawn
        // inset to stay in the cell: in one 40 wide the sides cover pixels 0-2 and 37-39.
        painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }
};

// White at the middle, red as the mean rises above it, blue below.
QColor Shade(double t)
{
    // Means beyond the scale take the end colour. Even that is mixed at 85 percent: t = 1 gives
    // (215, 97, 88), not the full (208, 69, 58).
    t = std::clamp(t, -1.0, 1.0);
    const QColor end = t > 0 ? QColor(0xd0, 0x45, 0x3a) : QColor(0x3f, 0x72, 0xc8);
    const double a = std::abs(t) * 0.85;
    const auto mix = [a](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * a)); };
    return QColor(mix(255, end.red()), mix(255, end.green()), mix(255, end.blue()));
}

// A trim's byte counts about 128 as no correction; other values colour
// about the middle of what the table holds.
bool CentredOn128(const TValueDef &def)
{
    // A byte with neither unit nor formula is shown as its raw count, which is what makes 128 its
    // middle.
    return def.Kind == TValueKind::Byte && def.Unit.empty() && def.Formula.empty();
}

QString Name(const TValueDef &def) { return Gui::FromStd(NameWithUnit(def)); }

} // namespace

TCellTableView::TCellTableView(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CellTableView"));
    setWindowTitle(QStringLiteral("Cell table - Brivano Dashboard"));
    cbValue = new QComboBox(this);
    cbValue->setObjectName(QStringLiteral("cbValue"));
    cbAcross = new QComboBox(this);
    cbAcross->setObjectName(QStringLiteral("cbAcross"));
    cbDown = new QComboBox(this);
    cbDown->setObjectName(QStringLiteral("cbDown"));
    for (QComboBox *box : {cbValue, cbAcross, cbDown}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(14);
        // Filling and clearing the boxes moves their index too; the flag keeps that from
        // rebuilding on a half-filled list.
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!Filling)
                Rebuild();
        });
    }
    tblCells = new QTableWidget(this);
    tblCells->setObjectName(QStringLiteral("tblCells"));
    tblCells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblCells->setSelectionMode(QAbstractItemView::NoSelection);
    tblCells->setFocusPolicy(Qt::NoFocus);
    // The table does not take ownership of a delegate, so the parent given here is what frees it.
    tblCells->setItemDelegate(new TFrameDelegate(tblCells));
    tblCells->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblCells->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblCells->horizontalHeader()->setMinimumSectionSize(30);
    tblCells->verticalHeader()->setMinimumSectionSize(24);
    QFont small = tblCells->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    tblCells->setFont(small);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setTextFormat(Qt::PlainText);

    auto *picks = new QGridLayout;
    picks->addWidget(new QLabel(QStringLiteral("Mean of"), this), 0, 0);
    picks->addWidget(cbValue, 0, 1);
    picks->addWidget(new QLabel(QStringLiteral("across"), this), 0, 2);
    picks->addWidget(cbAcross, 0, 3);
    picks->addWidget(new QLabel(QStringLiteral("down"), this), 0, 4);
    picks->addWidget(cbDown, 0, 5);
    picks->setColumnStretch(1, 1);
    picks->setColumnStretch(3, 1);
    picks->setColumnStretch(5, 1);
    auto *rows = new QVBoxLayout(this);
    rows->addLayout(picks);
    rows->addWidget(tblCells, 1);
    rows->addWidget(lblSummary);
    resize(900, 480);
}

void TCellTableView::SetValues(const TValues *values)
{
    Named = values;
    // The drive's series are looked up by value index, and those indexes belong to the profile
    // being replaced.
    Drive = nullptr;
    {
        const QSignalBlocker a(cbValue), b(cbAcross), c(cbDown);
        Filling = true;
        for (QComboBox *box : {cbValue, cbAcross, cbDown})
            box->clear();
        if (Named)
            for (const TValueDef &def : Named->Defs())
                for (QComboBox *box : {cbValue, cbAcross, cbDown})
                    box->addItem(Name(def));
        Filling = false;
    }
    // Leaves before the picks are worked out: with no values, Size() - 1 below would wrap round to
    // a huge index.
    if (!Named || Named->Empty()) {
        Cells = TCellTable();
        Feed = TCellFeed(0, 0, 0);
        CurrentCell.reset();
        Dirty = true;
        Refresh();
        return;
    }
    const auto first = [&](std::optional<std::size_t> found, std::size_t fallback) {
        // Keeps the fallback inside a short profile: with a single value, the 1 given for the down
        // axis becomes 0, so all three picks fall on that value.
        return std::min(found.value_or(fallback), Named->Size() - 1);
    };
    Pick(first(FindTrim(*Named), 0), first(FindRole(*Named, TValueRole::EngineSpeed), 0),
         first(FindRole(*Named, TValueRole::Map), 1));
}

// An index out of range leaves picks and table as they are. Valid picks always rebuild, even when
// unchanged, so samples gathered live are dropped.
void TCellTableView::Pick(std::size_t value, std::size_t across, std::size_t down)
{
    if (!Named || value >= Named->Size() || across >= Named->Size() || down >= Named->Size())
        return;
    {
        // Without the blockers each box that changes would rebuild on its own, the first ones with
        // a mix of old and new picks.
        const QSignalBlocker a(cbValue), b(cbAcross), c(cbDown);
        cbValue->setCurrentIndex(static_cast<int>(value));
        cbAcross->setCurrentIndex(static_cast<int>(across));
        cbDown->setCurrentIndex(static_cast<int>(down));
    }
    Rebuild();
}

// An empty box has index -1, which would turn into a huge number as std::size_t; it counts as 0
// instead.
std::size_t TCellTableView::PickedValue() const { return static_cast<std::size_t>(std::max(0, cbValue->currentIndex())); }
std::size_t TCellTableView::PickedAcross() const { return static_cast<std::size_t>(std::max(0, cbAcross->currentIndex())); }
std::size_t TCellTableView::PickedDown() const { return static_cast<std::size_t>(std::max(0, cbDown->currentIndex())); }

// Needs a profile and an index inside it; Rebuild checks for an empty profile before it calls.
TCellAxis TCellTableView::AxisOf(std::size_t index) const
{
    const TValueDef &def = Named->Defs()[index];
    // What the drive held, else what the formula can give.
    std::optional<std::pair<double, double>> range;
    if (Drive && index < Drive->Series().size()) {
        const TSeries &s = Drive->Series()[index];
        if (s.Lowest() && s.Highest())
            range = std::pair(*s.Lowest(), *s.Highest());
    }
    if (!range)
        range = FormulaRange(*Named, index);
    // The last resort, when neither the drive nor the formula gives two finite ends.
    if (!range || !std::isfinite(range->first) || !std::isfinite(range->second))
        range = std::pair(0.0, 255.0);
    return AxisFor(def.Unit, range->first, range->second);
}

// Starts from an empty table each time. A drive is read again from its first row, but live rows
// are not kept, so after a new pick the live table fills from then on.
void TCellTableView::Rebuild()
{
    if (!Named || Named->Empty())
        return;
    Cells = TCellTable(AxisOf(PickedAcross()), AxisOf(PickedDown()));
    Feed = TCellFeed(PickedAcross(), PickedDown(), PickedValue());
    CurrentCell.reset();
    // The axes must be in place first, since each sample is put in its cell as it is fed.
    if (Drive)
        FeedDrive();
    tblCells->setColumnCount(Cells.X().Cells);
    tblCells->setRowCount(Cells.Y().Cells);
    // Columns headed by where each cell begins (narrow), rows by their span.
    for (int c = 0; c < Cells.X().Cells; ++c) {
        // The table owns its header items and deletes the one replaced, so rebuilding leaves none
        // behind.
        auto *head = new QTableWidgetItem(Gui::FromStd(Cells.X().StartText(c)));
        head->setToolTip(Gui::FromStd(Cells.X().Label(c)));
        tblCells->setHorizontalHeaderItem(c, head);
    }
    for (int r = 0; r < Cells.Y().Cells; ++r)
        tblCells->setVerticalHeaderItem(r, new QTableWidgetItem(Gui::FromStd(Cells.Y().Label(r))));
    Dirty = true;
    Refresh();
}

void TCellTableView::StartLive()
{
    Drive = nullptr;
    Rebuild();
}

void TCellTableView::AddLive(const TDecodedRow &row)
{
    // While a drive is shown live rows are ignored, so the two never mix in one table.
    if (Drive || !Named || Named->Empty() || !row.HasValues)
        return;
    Feed.Add(row.Values, Cells);
    CurrentCell = Feed.Cell(Cells);
    // Only marked here: many rows between two refreshes cost one drawing.
    Dirty = true;
}

void TCellTableView::ShowDrive(const TDrive *drive)
{
    Drive = drive;
    Rebuild();
}

void TCellTableView::FeedDrive()
{
    ForDriveRows(*Drive, 0, Drive->Rows().size(), [this](std::size_t, const TDecodedRow &row) {
        if (row.HasValues)
            Feed.Add(row.Values, Cells);
    });
    // Resets the feed alone, once the last row is in; the samples stay in the table.
    Feed.Reset();
}

void TCellTableView::SetCursor(std::size_t row)
{
    if (!Drive || !Named || Named->Empty())
        return;
    const std::optional<double> x = NewestAt(*Drive, row, PickedAcross());
    const std::optional<double> y = NewestAt(*Drive, row, PickedDown());
    std::optional<std::pair<int, int>> cell;
    // Both numbers must exist and fall on their axes; otherwise no cell is framed.
    if (x && y)
        if (const auto col = Cells.X().CellOf(*x), line = Cells.Y().CellOf(*y); col && line)
            cell = std::pair(*col, *line);
    // Moving the cursor within one cell changes nothing, so the grid is not drawn again.
    if (cell != CurrentCell) {
        CurrentCell = cell;
        Dirty = true;
    }
    Refresh();
}

void TCellTableView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What changed while the window was hidden was not drawn, so showing it always draws.
    Dirty = true;
    Refresh();
}

void TCellTableView::Refresh()
{
    // Dirty stays set while the window is hidden, so the change is not lost.
    if (!Dirty || !isVisible())
        return;
    Dirty = false;
    Draw();
}

void TCellTableView::Draw()
{
    if (!Named || Named->Empty()) {
        tblCells->setRowCount(0);
        tblCells->setColumnCount(0);
        lblSummary->setText(QStringLiteral("The profile has no values"));
        return;
    }
    const TValueDef &def = Named->Defs()[PickedValue()];
    const std::optional<std::pair<double, double>> range = Cells.MeanRange();
    double middle = 0, half = 1;
    if (CentredOn128(def)) {
        middle = 128;
        // The half width is at least 4, so small corrections stay pale: means from 126 to 129 give
        // 4, and 129 is coloured at 0.25. Means from 120 to 131 give 8, and 131 comes to 0.375.
        half = range ? std::max({4.0, std::abs(range->first - 128), std::abs(range->second - 128)}) : 4;
    } else if (range) {
        middle = (range->first + range->second) / 2;
        // Means from 10 to 30 give middle 20 and half 10, so 30 is full red. With one mean, or all
        // equal, the half would be 0; the tiny floor avoids 0 / 0 and the cells come out white.
        half = std::max((range->second - range->first) / 2, 1e-9);
    }
    const int decimals = DefaultDecimals(def, def.Unit).value_or(1) + (CentredOn128(def) ? 1 : 0);
    for (int r = 0; r < Cells.Y().Cells; ++r)
        for (int c = 0; c < Cells.X().Cells; ++c) {
            // The widget takes row before column, the cell table column before row. Items are made
            // on first use and kept for later drawings.
            QTableWidgetItem *item = tblCells->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                tblCells->setItem(r, c, item);
            }
            const std::optional<double> mean = Cells.Mean(c, r);
            const QString text = mean ? QStringLiteral("%1\n%2")
                                            .arg(Gui::FromStd(FixedText(*mean, decimals)))
                                            .arg(Cells.Count(c, r))
                                      : QString();
            if (item->text() != text)
                item->setText(text);
            item->setBackground(mean ? Shade((*mean - middle) / half) : QColor(0xee, 0xee, 0xee));
            item->setForeground(Qt::black);
            item->setData(FramedRole, CurrentCell && CurrentCell->first == c && CurrentCell->second == r);
            item->setToolTip(mean ? QStringLiteral("%1 by %2 %3 and %4 %5: mean %6 of %7 samples")
                                        .arg(Gui::FromStd(def.Name), Gui::FromStd(Cells.X().Label(c)),
                                             Gui::FromStd(Named->Defs()[PickedAcross()].Unit),
                                             Gui::FromStd(Cells.Y().Label(r)),
                                             Gui::FromStd(Named->Defs()[PickedDown()].Unit),
                                             Gui::FromStd(FixedText(*mean, decimals + 1)))
                                        .arg(Cells.Count(c, r))
                                  : QString());
        }
    const QString where = Drive ? QStringLiteral("over the drive played back") : QStringLiteral("since Connect or the last choice");
    lblSummary->setText(QStringLiteral("%1 samples of %2 %3; each cell: the mean, then how many samples")
                            .arg(Cells.Total())
                            .arg(Gui::FromStd(def.Name), where));
}
