#pragma once
// A tile per value: its name, the value large, its unit, and the lowest and
// highest since the start; "--" while there is no number; greyed while the
// number is not live (stale, the link lost, the run over).  Numbers come
// first and on/off bits after them, each in profile order; a filter shows
// only the tiles whose name holds its text.  The tiles reflow into as many
// columns as the width holds.

#include "Board.h"

#include <QFrame>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

class TValueTile : public QFrame {
    Q_OBJECT
public:
    // objectName "tile:<name>"; the labels "name", "value", "unit", "range".
    TValueTile(const TValueDef &def, QWidget *parent = nullptr);
    void Show(const TBoard::TTile &tile, bool greyed = false);
    bool Greyed() const { return !isEnabled(); }

    QLabel *lblName;
    QLabel *lblValue;
    QLabel *lblUnit;
    QLabel *lblRange;
};

class TTileGrid : public QWidget {
    Q_OBJECT
public:
    explicit TTileGrid(QWidget *parent = nullptr);
    // One tile per definition, in profile order (replacing any there were).
    void SetValues(const TValues &values);
    // `greyed`: per value, in profile order (none: all live).
    void Show(const TBoard &board, const std::vector<bool> &greyed = {});
    // Only the tiles whose name holds `text` (letter case ignored); all when empty.
    void SetFilter(const QString &text);
    // In profile order.
    const std::vector<TValueTile *> &Tiles() const { return Items; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Reflow();
    QGridLayout *Grid;
    std::vector<TValueTile *> Items;
    std::vector<std::size_t> Order;   // the order shown: numbers, then bits
    QString Filter;
    int Columns = 0;
};

// The text a tile shows for a value: rounded for a person, or "--".
QString TileValueText(const TBoard::TTile &tile);
