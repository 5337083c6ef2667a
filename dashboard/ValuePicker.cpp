/*
 * Builds a list with one tickable row per value and turns the ticks back into profile indices.
 * Sorting separates a row's number from its value's index, so each item carries the index under
 * Qt::UserRole and the bare name under the role after it. The ticks themselves hold the choice:
 * the search, activating a row and Pick all change them in place, and Shown reads them when asked.
 */
#include "ValuePicker.h"

#include "ValueOutput.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

TValuePicker::TValuePicker(const TValues &values, const std::vector<std::size_t> &shown, bool seen, QWidget *parent)
    : QDialog(parent), Before(shown)
{
    setObjectName(QStringLiteral("ValuePicker"));
    setWindowTitle(QStringLiteral("Values of the plot"));
    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setPlaceholderText(QStringLiteral("Find a value…"));
    txtSearch->setClearButtonEnabled(true);
    lstValues = new QListWidget(this);
    lstValues->setObjectName(QStringLiteral("lstValues"));
    // By name, letter case aside, as one looks a value up.
    std::vector<std::size_t> order(values.Size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices and leaves the values where they are; being stable, it keeps names that differ
    // only in letter case in profile order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return QString::compare(QString::fromStdString(values.Defs()[a].Name), QString::fromStdString(values.Defs()[b].Name),
                                Qt::CaseInsensitive) < 0;
    });
    for (std::size_t i : order) {
        auto *item = new QListWidgetItem(QString::fromStdString(NameWithUnit(values.Defs()[i])), lstValues);
        item->setData(Qt::UserRole, static_cast<qulonglong>(i));
        // The row's text comes from NameWithUnit, so Pick needs the bare name kept apart to
        // compare with.
        item->setData(Qt::UserRole + 1, QString::fromStdString(values.Defs()[i].Name));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(std::find(shown.begin(), shown.end(), i) != shown.end() ? Qt::Checked : Qt::Unchecked);
    }
    chkSeen = new QCheckBox(QStringLiteral("Axes fit what was seen"), this);
    chkSeen->setObjectName(QStringLiteral("chkSeen"));
    chkSeen->setChecked(seen);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Filtering only hides rows: a ticked value that no longer matches keeps its tick and is still
    // returned by Shown. Empty or blank text matches every row.
    connect(txtSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        for (int r = 0; r < lstValues->count(); ++r)
            lstValues->item(r)->setHidden(!lstValues->item(r)->text().contains(text.trimmed(), Qt::CaseInsensitive));
    });
    // Enter in the search ticks the one value left, or the first.
    connect(txtSearch, &QLineEdit::returnPressed, this, [this] {
        for (int r = 0; r < lstValues->count(); ++r)
            if (QListWidgetItem *item = lstValues->item(r); !item->isHidden()) {
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                lstValues->setCurrentItem(item);
                // Stops at the first visible row; without this, Enter would flip every row the
                // search left.
                return;
            }
    });
    connect(lstValues, &QListWidget::itemActivated, this, [](QListWidgetItem *item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    auto *rows = new QVBoxLayout(this);
    rows->addWidget(txtSearch);
    rows->addWidget(lstValues, 1);
    rows->addWidget(chkSeen);
    rows->addWidget(buttons);
    txtSearch->setFocus();
    resize(380, 460);
}

// With Before {5, 2} and ticks on 1, 2, 5 and 7, the first pass over Before gives 5, 2 and the
// second appends 1, 7. A value unticked and ticked again before the call keeps its old place.
std::vector<std::size_t> TValuePicker::Shown() const
{
    std::vector<std::size_t> ticked;
    for (int r = 0; r < lstValues->count(); ++r)
        if (lstValues->item(r)->checkState() == Qt::Checked)
            ticked.push_back(static_cast<std::size_t>(lstValues->item(r)->data(Qt::UserRole).toULongLong()));
    std::vector<std::size_t> out;
    for (std::size_t i : Before)
        if (std::find(ticked.begin(), ticked.end(), i) != ticked.end())
            out.push_back(i);
    // The ticks were gathered in the list's name order, hence the sort by index.
    std::sort(ticked.begin(), ticked.end());   // added ones in profile order
    for (std::size_t i : ticked)
        if (std::find(out.begin(), out.end(), i) == out.end())
            out.push_back(i);
    return out;
}

bool TValuePicker::Seen() const { return chkSeen->isChecked(); }

// The name must match exactly, letter case included, and rows hidden by the search are found too.
// It sets the tick rather than flipping it, so repeating a call changes nothing.
bool TValuePicker::Pick(const QString &name, bool on)
{
    for (int r = 0; r < lstValues->count(); ++r)
        if (lstValues->item(r)->data(Qt::UserRole + 1).toString() == name) {
            lstValues->item(r)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    return false;
}
