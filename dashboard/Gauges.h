#pragma once
// The values a driver reads at arm's length: each chosen value as a large
// gauge (a dial, a bar, a number, a lamp for an on/off bit, text for a raw
// identifier), in the order and size of the profile's layout, in the units
// chosen, coloured while outside its warning band (and a beep when it
// leaves it, where asked).  The gauges flow into as many columns as the
// width holds; a large one takes two columns and two rows.

#include "Board.h"
#include "GaugeModel.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class TGaugeWidget : public QWidget {
    Q_OBJECT
public:
    // objectName "gauge:<name>".  `scale`: the span of a dial or bar, in the profile's unit.
    TGaugeWidget(const TValueDef &def, const TGauge &gauge, std::pair<double, double> scale, QWidget *parent = nullptr);

    void Show(const TBoard::TTile &tile, bool greyed, const TUnitChoice &units);
    const TGauge &Gauge() const { return Setting; }
    // What it shows now (for tests and readers): "1097", "on", "--".
    const QString &Text() const { return ValueText; }
    const QString &Unit() const { return UnitText; }
    TBand Band() const { return Shown.Band; }
    bool Greyed() const { return Grey; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void PaintDial(QPainter &p, const QRectF &area, const QColor &ink, const QColor &accent);
    void PaintBar(QPainter &p, const QRectF &area, const QColor &ink, const QColor &accent);
    void PaintLamp(QPainter &p, const QRectF &area, const QColor &ink, const QColor &accent);
    double Fraction() const;

    TValueDef Def;
    TGauge Setting;
    std::pair<double, double> Scale;   // profile unit
    TShownValue Shown;
    QString ValueText, UnitText, RangeText;
    double Raw = 0;
    bool HasRaw = false;
    bool Grey = true;
};

class TGaugeBoard : public QWidget {
    Q_OBJECT
public:
    explicit TGaugeBoard(QWidget *parent = nullptr);
    // The gauges of `layout` for the profile's `values` (replacing any there were).
    void SetLayout(const TValues &values, const TDashLayout &layout);
    // `greyed`: per value, in profile order (none: all live).  `live`: the
    // board follows the engine now (a drive played back never beeps).
    void Show(const TBoard &board, const std::vector<bool> &greyed, const TUnitChoice &units, bool live = true);
    const std::vector<TGaugeWidget *> &Gauges() const { return Items; }
    // Per value of the profile: shown as a gauge.
    std::vector<bool> Chosen() const;

    // What sounds when a gauge that asks for it begins to warn.
    std::function<void()> Beep;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void EditAsked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int Place(int width, bool move) const;
    std::vector<TGaugeWidget *> Items;
    std::vector<std::size_t> Indexes;   // each gauge's value
    std::size_t ValueCount = 0;
    TBandWatch Watch;
};
