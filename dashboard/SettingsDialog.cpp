/*
 * Builds the form for the port's settings and moves them between its controls and a TSetupValues.
 * The constructor makes the controls and lays them out; Load then fills them, and Store reads them
 * back as text, without converting numbers. Closing the dialog writes nothing by itself, so the
 * caller has to call Store once the dialog is accepted.
 */
#include "SettingsDialog.h"

#include "Gui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QIntValidator>
#include <QLineEdit>

namespace {

// The parent owns the box. Entries keep the order of the given list, but Load picks them by text,
// so that order carries no meaning for stored values.
QComboBox *Choice(QWidget *parent, const char *name, std::span<const char *const> items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const char *item : items)
        box->addItem(QString::fromLatin1(item));
    return box;
}

QLineEdit *Millis(QWidget *parent, const char *name, const QString &tip)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // The upper limit of 3600000 ms is 3600 s, one hour. The validator belongs to the edit and
    // goes with it.
    edit->setValidator(new QIntValidator(0, 3600000, edit));
    edit->setToolTip(tip);
    return edit;
}

} // namespace

TSettingsDialog::TSettingsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("Port settings"));
    cbBaud = Choice(this, "cbBaud", BaudItems);
    cbParity = Choice(this, "cbParity", ParityItems);
    cbData = Choice(this, "cbData", DataItems);
    cbStop = Choice(this, "cbStop", StopItems);
    txtT1 = Millis(this, "txtT1", QStringLiteral("Longest gap between two bytes of a reply, ms (0: none)"));
    txtT2 = Millis(this, "txtT2", QStringLiteral("Time allowed per byte of a read, ms"));
    txtT3 = Millis(this, "txtT3", QStringLiteral("Time allowed per read besides, ms"));
    chkEcho = new QCheckBox(QStringLiteral("The interface echoes each request"), this);
    chkEcho->setObjectName(QStringLiteral("chkEcho"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Both slots just close the dialog with a result; neither touches a TSetupValues.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Baud"), cbBaud);
    form->addRow(QStringLiteral("Parity"), cbParity);
    form->addRow(QStringLiteral("Data bits"), cbData);
    form->addRow(QStringLiteral("Stop bits"), cbStop);
    // Each time-out says its unit where it is typed.
    for (QLineEdit *t : {txtT1, txtT2, txtT3}) {
        // Made without a parent: addRow hands the layout to the form, which then owns it.
        auto *row = new QHBoxLayout;
        row->addWidget(t, 1);
        row->addWidget(new QLabel(QStringLiteral("ms"), this));
        form->addRow(t == txtT1 ? QStringLiteral("Byte gap (T1)") : t == txtT2 ? QStringLiteral("Per byte (T2)")
                                                                             : QStringLiteral("Per read (T3)"),
                     row);
    }
    form->addRow(chkEcho);
    form->addRow(buttons);
}

void TSettingsDialog::Load(const TSetupValues &values)
{
    // findText wants the whole text in the same case. Without a match it gives -1, which leaves
    // the box with no choice, so the stored texts must be spelled as the items are.
    cbBaud->setCurrentIndex(cbBaud->findText(Gui::FromStd(values.Baud)));
    cbParity->setCurrentIndex(cbParity->findText(Gui::FromStd(values.Parity)));
    cbData->setCurrentIndex(cbData->findText(Gui::FromStd(values.Data)));
    cbStop->setCurrentIndex(cbStop->findText(Gui::FromStd(values.Stop)));
    txtT1->setText(Gui::FromStd(values.T1));
    txtT2->setText(Gui::FromStd(values.T2));
    txtT3->setText(Gui::FromStd(values.T3));
    chkEcho->setChecked(values.Echo);
}

void TSettingsDialog::Store(TSetupValues &values) const
{
    // The entry's text is stored, not its index, which is what Load searches for.
    values.Baud = Gui::ToStd(cbBaud->currentText());
    values.Parity = Gui::ToStd(cbParity->currentText());
    values.Data = Gui::ToStd(cbData->currentText());
    values.Stop = Gui::ToStd(cbStop->currentText());
    values.T1 = Gui::ToStd(txtT1->text());
    values.T2 = Gui::ToStd(txtT2->text());
    values.T3 = Gui::ToStd(txtT3->text());
    values.Echo = chkEcho->isChecked();
}
