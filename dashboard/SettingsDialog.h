#pragma once
// The port's line settings and read time-outs, with the same choices, keys
// and defaults as the setup window's Port tab; kept in the dashboard's own
// settings file.

#include "SetupValues.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

class TSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsDialog(QWidget *parent = nullptr);
    // Fills the controls from `values` and, after OK, copies them back.
    void Load(const TSetupValues &values);
    void Store(TSetupValues &values) const;

    QComboBox *cbBaud;
    QComboBox *cbParity;
    QComboBox *cbData;
    QComboBox *cbStop;
    QLineEdit *txtT1;
    QLineEdit *txtT2;
    QLineEdit *txtT3;
    QCheckBox *chkEcho;
};
