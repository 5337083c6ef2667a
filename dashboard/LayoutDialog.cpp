/*
 * Edits a private copy of a dashboard layout and leaves the result for the caller to collect
 * through Layout() and Units(). The row selected in lstGauges is the index into Chosen.Gauges, so
 * a change of order or number is made in Chosen first and then redrawn by FillGauges. ShowGauge
 * copies the selected gauge into the editor fields and StoreGauge copies them back; Filling keeps
 * the first from setting off the second. Warning limits are held in the profile's unit and
 * converted at that boundary. Cancel undoes nothing in Chosen, so the caller must look at the
 * dialog's result before taking the layout.
 */
#include "LayoutDialog.h"

#include "ValueOutput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString Text(const std::string &s) { return QString::fromStdString(s); }

// Returns the widget with its own type, so creation and naming fit one assignment. The dialog's
// code must write ::Named, because its member of the same name hides this function.
template <typename T>
T *Named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

const std::pair<const char *, const char *> Colours[] = {
    {"Red", "#d32f2f"}, {"Orange", "#ef6c00"}, {"Yellow", "#f9a825"}, {"Blue", "#1565c0"}, {"Purple", "#6a1b9a"}};

// A band's number as typed; none when empty or not a number.
std::optional<double> Typed(const QLineEdit *edit)
{
    // A comma counts as a decimal point: "12,5" gives 12.5, while "1,234.5" ends up with two
    // points and gives none. The finite test turns away "inf" and "nan", which the conversion
    // accepts.
    bool ok = false;
    const double v = QLocale::c().toDouble(edit->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

} // namespace

// Keeps a reference to `values` but a copy of `layout`, so the values must outlive the dialog. The
// unit boxes are set before their handlers are connected, so setting them triggers nothing.
TLayoutDialog::TLayoutDialog(const TValues &values, const TDashLayout &layout, const TUnitChoice &units, QWidget *parent)
    : QDialog(parent), Named(values), Chosen(layout)
{
    setObjectName(QStringLiteral("LayoutDialog"));
    setWindowTitle(QStringLiteral("Gauges"));

    txtSearch = ::Named(new QLineEdit(this), "txtSearch");
    txtSearch->setPlaceholderText(QStringLiteral("Find a value…"));
    txtSearch->setClearButtonEnabled(true);
    lstValues = ::Named(new QListWidget(this), "lstValues");
    std::vector<const TValueDef *> sorted;
    for (const TValueDef &def : values.Defs())
        sorted.push_back(&def);
    // Pointers are sorted, so the profile's own order is untouched; names that differ only in case
    // keep that order among themselves.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TValueDef *a, const TValueDef *b) {
        return QString::compare(Text(a->Name), Text(b->Name), Qt::CaseInsensitive) < 0;
    });
    for (const TValueDef *def : sorted) {
        auto *item = new QListWidgetItem(Text(NameWithUnit(*def)), lstValues);
        // The row's text carries the unit too, so the bare name is kept beside it for AddValue to
        // look up.
        item->setData(Qt::UserRole, Text(def->Name));
    }
    btnAdd = ::Named(new QPushButton(QStringLiteral("Add →"), this), "btnAdd");

    lstGauges = ::Named(new QListWidget(this), "lstGauges");
    btnUp = ::Named(new QPushButton(QStringLiteral("Up"), this), "btnUp");
    btnDown = ::Named(new QPushButton(QStringLiteral("Down"), this), "btnDown");
    btnRemove = ::Named(new QPushButton(QStringLiteral("Remove"), this), "btnRemove");
    btnDefaults = ::Named(new QPushButton(QStringLiteral("Defaults"), this), "btnDefaults");
    btnDefaults->setToolTip(QStringLiteral("The gauges a new profile starts with"));

    cbStyle = ::Named(new QComboBox(this), "cbStyle");
    // The row number is cast to and from TGaugeStyle, so these entries must stay in the order of
    // that enum.
    cbStyle->addItems({QStringLiteral("Dial"), QStringLiteral("Bar"), QStringLiteral("Number"), QStringLiteral("Lamp"),
                       QStringLiteral("Text")});
    cbSize = ::Named(new QComboBox(this), "cbSize");
    cbSize->addItems({QStringLiteral("Normal"), QStringLiteral("Large")});
    spDecimals = ::Named(new QSpinBox(this), "spDecimals");
    // -1 stands for "no number of decimals set". As the minimum of the range it is the value shown
    // as "By unit".
    spDecimals->setRange(-1, 6);
    spDecimals->setSpecialValueText(QStringLiteral("By unit"));
    txtLow = ::Named(new QLineEdit(this), "txtLow");
    txtHigh = ::Named(new QLineEdit(this), "txtHigh");
    for (QLineEdit *e : {txtLow, txtHigh}) {
        e->setPlaceholderText(QStringLiteral("none"));
        auto *v = new QDoubleValidator(e);
        // The C locale makes the field expect a decimal point whatever the system's language, in
        // line with how Typed reads it.
        v->setLocale(QLocale::c());
        e->setValidator(v);
    }
    txtLow->setToolTip(QStringLiteral("Warn below this (in the unit shown); empty: never"));
    txtHigh->setToolTip(QStringLiteral("Warn above this (in the unit shown); a lamp: 0 warns while it is on"));
    cbColour = ::Named(new QComboBox(this), "cbColour");
    for (const auto &[name, colour] : Colours)
        cbColour->addItem(QLatin1String(name), QLatin1String(colour));
    chkSound = ::Named(new QCheckBox(QStringLiteral("Beep when the warning begins"), this), "chkSound");

    cbTemperature = ::Named(new QComboBox(this), "cbTemperature");
    cbTemperature->addItems({QStringLiteral("°C"), QStringLiteral("°F")});
    cbTemperature->setCurrentIndex(units.Temperature == TTemperatureUnit::Fahrenheit ? 1 : 0);
    cbSpeed = ::Named(new QComboBox(this), "cbSpeed");
    cbSpeed->addItems({QStringLiteral("km/h"), QStringLiteral("mph")});
    cbSpeed->setCurrentIndex(units.Speed == TSpeedUnit::Mph ? 1 : 0);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Values of the profile"), this));
    left->addWidget(txtSearch);
    left->addWidget(lstValues, 1);
    left->addWidget(btnAdd);
    auto *orderButtons = new QHBoxLayout;
    for (QPushButton *b : {btnUp, btnDown, btnRemove, btnDefaults})
        orderButtons->addWidget(b);
    auto *editor = new QGroupBox(QStringLiteral("The gauge chosen"), this);
    auto *form = new QFormLayout(editor);
    form->addRow(QStringLiteral("Style"), cbStyle);
    form->addRow(QStringLiteral("Size"), cbSize);
    form->addRow(QStringLiteral("Decimals"), spDecimals);
    form->addRow(QStringLiteral("Warn below"), txtLow);
    form->addRow(QStringLiteral("Warn above"), txtHigh);
    form->addRow(QStringLiteral("Warning colour"), cbColour);
    form->addRow(chkSound);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Gauges, in order"), this));
    right->addWidget(lstGauges, 1);
    right->addLayout(orderButtons);
    right->addWidget(editor);
    auto *unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(QStringLiteral("Temperatures in"), this));
    unitRow->addWidget(cbTemperature);
    unitRow->addSpacing(12);
    unitRow->addWidget(new QLabel(QStringLiteral("Speeds in"), this));
    unitRow->addWidget(cbSpeed);
    unitRow->addStretch(1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto *rows = new QVBoxLayout(this);
    rows->addLayout(columns, 1);
    rows->addLayout(unitRow);
    rows->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // A limit may still be in the middle of an edit when OK is chosen, so the fields are
        // stored once more before closing.
        StoreGauge();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(txtSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        for (int r = 0; r < lstValues->count(); ++r)
            lstValues->item(r)->setHidden(!lstValues->item(r)->text().contains(text.trimmed(), Qt::CaseInsensitive));
    });
    const auto addCurrent = [this] {
        // Filtering hides rows without changing the current one, so a value the search has hidden
        // could still be current; it is not added.
        if (QListWidgetItem *item = lstValues->currentItem(); item && !item->isHidden())
            AddValue(item->data(Qt::UserRole).toString());
    };
    connect(btnAdd, &QPushButton::clicked, this, addCurrent);
    connect(lstValues, &QListWidget::itemActivated, this, addCurrent);
    // Nothing is stored here: currentRow is already the new gauge, and a store would write the
    // previous gauge's fields into it.
    connect(lstGauges, &QListWidget::currentRowChanged, this, [this] { ShowGauge(); });
    const auto move = [this](int by) {
        // Stored before the swap, while the row still belongs to the gauge being edited;
        // FillGauges then reloads the fields from Chosen.
        StoreGauge();
        const int at = lstGauges->currentRow(), to = at + by;
        if (at < 0 || to < 0 || to >= static_cast<int>(Chosen.Gauges.size()))
            return;
        std::swap(Chosen.Gauges[static_cast<std::size_t>(at)], Chosen.Gauges[static_cast<std::size_t>(to)]);
        FillGauges(to);
    };
    connect(btnUp, &QPushButton::clicked, this, [move] { move(-1); });
    connect(btnDown, &QPushButton::clicked, this, [move] { move(1); });
    connect(btnRemove, &QPushButton::clicked, this, [this] {
        const int at = lstGauges->currentRow();
        if (at < 0)
            return;
        Chosen.Gauges.erase(Chosen.Gauges.begin() + at);
        // Selects the gauge that took the removed one's place, or the last one. Removing row 2 of
        // three selects min(2, 1) = 1; removing the sole gauge gives -1, no selection.
        FillGauges(std::min(at, static_cast<int>(Chosen.Gauges.size()) - 1));
    });
    connect(btnDefaults, &QPushButton::clicked, this, [this] {
        Chosen = DefaultLayout(Named);
        FillGauges(0);
    });
    // The editor's fields go back into the gauge as they change, so the
    // band follows a change of unit too.
    for (QComboBox *c : {cbStyle, cbSize, cbColour})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { StoreGauge(); });
    connect(spDecimals, &QSpinBox::valueChanged, this, [this] { StoreGauge(); });
    connect(chkSound, &QCheckBox::toggled, this, [this] { StoreGauge(); });
    for (QLineEdit *e : {txtLow, txtHigh})
        connect(e, &QLineEdit::editingFinished, this, [this] { StoreGauge(); });
    // Only the display changes. For a value in °C, a stored limit of 100 reads 212 after a switch
    // to °F, and the gauge keeps 100.
    for (QComboBox *c : {cbTemperature, cbSpeed})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            Filling = true;   // the band was stored in the profile's unit: show it in the new one
            ShowGauge();
            Filling = false;
        });
    FillGauges(0);
    resize(720, 520);
}

TUnitChoice TLayoutDialog::Units() const
{
    return {cbTemperature->currentIndex() == 1 ? TTemperatureUnit::Fahrenheit : TTemperatureUnit::Celsius,
            cbSpeed->currentIndex() == 1 ? TSpeedUnit::Mph : TSpeedUnit::Kmh};
}

// The pointer leads into the profile's values, not a copy. Null for a gauge whose name the profile
// doesn't have, which callers must allow for.
const TValueDef *TLayoutDialog::DefOf(const std::string &name) const
{
    for (const TValueDef &def : Named.Defs())
        if (def.Name == name)
            return &def;
    return nullptr;
}

// A name the profile doesn't have is treated as a value with an empty unit.
TUnitConversion TLayoutDialog::Conversion(const std::string &name) const
{
    const TValueDef *def = DefOf(name);
    return ConvertUnit(def ? def->Unit : std::string(), Units());
}

void TLayoutDialog::AddValue(const QString &name)
{
    // Edits to the selected gauge are saved first, because FillGauges moves the selection and
    // refills the fields.
    StoreGauge();
    for (std::size_t i = 0; i < Named.Size(); ++i)
        if (Text(Named.Defs()[i].Name) == name) {
            const auto there = std::find_if(Chosen.Gauges.begin(), Chosen.Gauges.end(),
                                            [&](const TGauge &g) { return g.Name == Named.Defs()[i].Name; });
            // A value has at most one gauge added here: asking again selects the existing row. A
            // name that matches no value falls out of the loop and changes nothing.
            if (there != Chosen.Gauges.end()) {
                FillGauges(static_cast<int>(there - Chosen.Gauges.begin()));
                return;
            }
            Chosen.Gauges.push_back(DefaultGauge(Named, i));
            FillGauges(static_cast<int>(Chosen.Gauges.size()) - 1);
            return;
        }
}

void TLayoutDialog::FillGauges(int select)
{
    Filling = true;
    lstGauges->clear();
    for (const TGauge &g : Chosen.Gauges) {
        // A gauge without a definition is still listed, by its bare name; skipping it would shift
        // the rows against Chosen.Gauges.
        const TValueDef *def = DefOf(g.Name);
        lstGauges->addItem(def ? Text(NameWithUnit(*def)) : Text(g.Name));
    }
    Filling = false;
    lstGauges->setCurrentRow(select);
    // Called directly as well, since selecting the row that is already current sends no signal.
    // With an empty layout this call is what disables the editor.
    ShowGauge();
}

void TLayoutDialog::ShowGauge()
{
    const int at = lstGauges->currentRow();
    const bool any = at >= 0 && at < static_cast<int>(Chosen.Gauges.size());
    for (QWidget *w : std::initializer_list<QWidget *>{cbStyle, cbSize, spDecimals, txtLow, txtHigh, cbColour, chkSound,
                                                       btnUp, btnDown, btnRemove})
        w->setEnabled(any);
    if (!any)
        return;
    // The old state is put back instead of plain false, because the unit handler calls this with
    // Filling already set.
    const bool was = Filling;
    Filling = true;
    const TGauge &g = Chosen.Gauges[static_cast<std::size_t>(at)];
    const TUnitConversion conv = Conversion(g.Name);
    cbStyle->setCurrentIndex(static_cast<int>(g.Style));
    cbSize->setCurrentIndex(g.Size == 2 ? 1 : 0);
    spDecimals->setValue(g.Decimals.value_or(-1));
    const auto shown = [&](const std::optional<double> &v) {
        // Rounding to six decimals hides conversion noise: 211.99999999999997 is shown as 212. An
        // absent limit becomes an empty field.
        return v ? QString::fromStdString(ValueText(std::round(conv.To(*v) * 1e6) / 1e6)) : QString();
    };
    txtLow->setText(shown(g.Low));
    txtHigh->setText(shown(g.High));
    const int colour = cbColour->findData(Text(g.Colour));
    // A colour outside the list gets an entry of its own. Without it no entry would be current,
    // and the next store would replace the gauge's colour with an empty one.
    if (colour < 0)
        cbColour->addItem(Text(g.Colour), Text(g.Colour));
    cbColour->setCurrentIndex(cbColour->findData(Text(g.Colour)));
    chkSound->setChecked(g.Sound);
    const TValueDef *def = DefOf(g.Name);
    const QString unit = Text(conv.Unit);
    txtLow->setToolTip(QStringLiteral("Warn below this%1; empty: never").arg(unit.isEmpty() ? QString() : QStringLiteral(" (") + unit + QStringLiteral(")")));
    (void)def;
    Filling = was;
}

void TLayoutDialog::StoreGauge()
{
    const int at = lstGauges->currentRow();
    // While ShowGauge sets the fields one by one, their change signals arrive here with the later
    // fields still holding the previous gauge's settings. Without the Filling test that mixture
    // would be saved.
    if (Filling || at < 0 || at >= static_cast<int>(Chosen.Gauges.size()))
        return;
    TGauge &g = Chosen.Gauges[static_cast<std::size_t>(at)];
    const TUnitConversion conv = Conversion(g.Name);
    g.Style = static_cast<TGaugeStyle>(cbStyle->currentIndex());
    g.Size = cbSize->currentIndex() == 1 ? 2 : 1;
    g.Decimals = spDecimals->value() < 0 ? std::nullopt : std::optional<int>(spDecimals->value());
    const auto back = [&](const QLineEdit *e) {
        const std::optional<double> v = Typed(e);
        // An empty field stays absent and is not converted as 0, which in °F would become a limit
        // near -17.8 °C. A typed 212 °F is stored as 100 for a value in °C.
        return v ? std::optional<double>(conv.From(*v)) : std::nullopt;
    };
    g.Low = back(txtLow);
    g.High = back(txtHigh);
    g.Colour = cbColour->currentData().toString().toStdString();
    g.Sound = chkSound->isChecked();
}
