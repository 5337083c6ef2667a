#pragma once
// The values not shown as gauges, as a compact list: a row per value with
// its name, the value rounded by its unit (or "on"/"off", or an identifier
// as text), its unit and the lowest and highest since the start; "--" while
// there is no number; greyed while the number is not live (stale, the link
// lost, the run over).  Numbers come first and on/off bits after them, each
// sorted by name; a filter shows only the rows whose name holds its text.
// The rows reflow into as many columns as the width holds.

#include "Board.h"
#include "GaugeModel.h"

#include <QFrame>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

class TValueTile : public QFrame {
    Q_OBJECT
public:
    // objectName "tile:<name>"; the labels "name", "value", "unit", "range".
    TValueTile(const TValueDef &def, const TGauge &gauge, QWidget *parent = nullptr);
    void Show(const TBoard::TTile &tile, bool greyed = false, const TUnitChoice &units = {});
    // The text shown for the number `v` in `units`.
    QString Format(double v, const TUnitChoice &units = {}) const;
    bool Greyed() const { return !isEnabled(); }

    QLabel *lblName;
    QLabel *lblValue;
    QLabel *lblUnit;
    QLabel *lblRange;

private:
    TValueDef Def;
    TGauge Setting;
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
    // Per value, in profile order: shown elsewhere (as a gauge), so not here.
    void SetHidden(const std::vector<bool> &hidden);
    void SetUnits(const TUnitChoice &units) { Units = units; }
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
    std::vector<bool> Hidden;
    TUnitChoice Units;
    int Columns = 0;
};

