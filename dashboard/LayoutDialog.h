#pragma once
// The gauges of a profile chosen: values found by typing part of a name in
// a sorted list and added; the gauges reordered, each with its style, size,
// decimals and warning band (low and high in the units shown, a colour, a
// beep); the units values are shown in.  Hands back a plain layout.

#include "GaugeModel.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class TLayoutDialog : public QDialog {
    Q_OBJECT
public:
    TLayoutDialog(const TValues &values, const TDashLayout &layout, const TUnitChoice &units, QWidget *parent = nullptr);

    const TDashLayout &Layout() const { return Chosen; }
    TUnitChoice Units() const;
    // Adds value `name` as a gauge with its defaults (nothing when shown already).
    void AddValue(const QString &name);

    QLineEdit *txtSearch;
    QListWidget *lstValues;
    QPushButton *btnAdd;
    QListWidget *lstGauges;
    QPushButton *btnUp;
    QPushButton *btnDown;
    QPushButton *btnRemove;
    QPushButton *btnDefaults;
    QComboBox *cbStyle;
    QComboBox *cbSize;
    QSpinBox *spDecimals;
    QLineEdit *txtLow;
    QLineEdit *txtHigh;
    QComboBox *cbColour;
    QCheckBox *chkSound;
    QComboBox *cbTemperature;
    QComboBox *cbSpeed;

private:
    void FillGauges(int select);
    void ShowGauge();
    void StoreGauge();
    const TValueDef *DefOf(const std::string &name) const;
    TUnitConversion Conversion(const std::string &name) const;

    const TValues &Named;
    TDashLayout Chosen;
    bool Filling = false;
};
