#pragma once
// The values a plot shows, picked from a list sorted by name that a typed
// text narrows (a profile may have hundreds), and whether its axes fit what
// was seen rather than the formulas' ranges.

#include "Values.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;

class TValuePicker : public QDialog {
    Q_OBJECT
public:
    TValuePicker(const TValues &values, const std::vector<std::size_t> &shown, bool seen, QWidget *parent = nullptr);

    // The values ticked: those shown before in their order, then those added.
    std::vector<std::size_t> Shown() const;
    bool Seen() const;
    // Ticks or unticks value `name`; false when there is none of that name.
    bool Pick(const QString &name, bool on);

    QLineEdit *txtSearch;
    QListWidget *lstValues;
    QCheckBox *chkSeen;

private:
    std::vector<std::size_t> Before;
};
