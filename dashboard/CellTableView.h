#pragma once
// A value averaged in cells of two others, as a window of its own beside the
// dashboard: the fuel trim (BLM, INT) by engine speed across and manifold
// pressure down unless other values are picked.  Each cell shows its mean
// and how many samples it holds, coloured by the mean (red above the middle,
// blue below); the cell where the engine runs at the cursor (or now, live)
// is framed.  Fed row by row while live; over the whole drive played back.

#include "CellTable.h"
#include "DecodedRow.h"

#include <QWidget>

#include <cstddef>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QTableWidget;
class TDrive;

class TCellTableView : public QWidget {
    Q_OBJECT
public:
    explicit TCellTableView(QWidget *parent = nullptr);

    // A profile's values (none: nothing to show); the picks go to their
    // defaults, and the table is emptied.
    void SetValues(const TValues *values);
    // The averaged value and the two axes, by their index in the profile.
    void Pick(std::size_t value, std::size_t across, std::size_t down);
    std::size_t PickedValue() const;
    std::size_t PickedAcross() const;
    std::size_t PickedDown() const;

    // Live: the table begins empty and takes the rows as they come.
    void StartLive();
    void AddLive(const TDecodedRow &row);
    // Played back: the table of the whole drive (none: back to live, empty).
    void ShowDrive(const TDrive *drive);
    // The cursor on row `row` of the drive.
    void SetCursor(std::size_t row);
    // Draws what changed (the dashboard calls it as it refreshes).
    void Refresh();

    const TCellTable &Table() const { return Cells; }
    // The framed cell (column, row).
    std::optional<std::pair<int, int>> Current() const { return CurrentCell; }

    QComboBox *cbValue;
    QComboBox *cbAcross;
    QComboBox *cbDown;
    QTableWidget *tblCells;
    QLabel *lblSummary;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Rebuild();   // new axes and samples from the picks
    TCellAxis AxisOf(std::size_t index) const;
    void FeedDrive();
    void Draw();

    const TValues *Named = nullptr;
    const TDrive *Drive = nullptr;
    TCellTable Cells;
    TCellFeed Feed{0, 0, 0};
    std::optional<std::pair<int, int>> CurrentCell;
    bool Dirty = false;
    bool Filling = false;
};
