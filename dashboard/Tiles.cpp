/*
 * Shows the values of a board as tiles in a grid that follows the window's width. SetValues must
 * come first: it makes one tile per value, in the order of the values, and a separate Order for
 * placing them. Show then passes each board entry to the tile of the same index, while Reflow
 * places the tiles by Order, leaving out those hidden or filtered away. Reflow does nothing while
 * the column count is unchanged, so whatever else alters the layout sets Columns to 0 beforehand.
 */
#include "Tiles.h"

#include "ValueOutput.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Width reckoned per column: 800 pixels give 800 / 190 = 4 columns. A tile's own minimum is 10
// less, which leaves room for the grid's spacing.
constexpr int TileWidth = 190;

QString Text(const std::string &s) { return QString::fromStdString(s); }

QLabel *NewLabel(QWidget *parent, const char *name, Qt::Alignment align)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(align);
    // Names and values appear literally, even if they contain something that looks like markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TValueTile::TValueTile(const TValueDef &def, const TGauge &gauge, QWidget *parent) : QFrame(parent), Def(def), Setting(gauge)
{
    setObjectName(QStringLiteral("tile:") + Text(def.Name));
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(TileWidth - 10);
    lblName = NewLabel(this, "name", Qt::AlignLeft);
    lblName->setText(Text(def.Name));
    QFont bold = lblName->font();
    bold.setBold(true);
    lblName->setFont(bold);
    lblValue = NewLabel(this, "value", Qt::AlignRight | Qt::AlignVCenter);
    QFont large = lblValue->font();
    large.setPointSizeF(large.pointSizeF() * 1.4);
    large.setBold(true);
    lblValue->setFont(large);
    lblUnit = NewLabel(this, "unit", Qt::AlignLeft | Qt::AlignVCenter);
    lblUnit->setText(Text(ConvertUnit(def.Unit, {}).Unit));
    // Room for a longer unit, so that the numbers of tiles with shorter units line up.
    lblUnit->setMinimumWidth(QFontMetrics(lblUnit->font()).horizontalAdvance(QStringLiteral("steps")));
    lblRange = NewLabel(this, "range", Qt::AlignLeft);
    QPalette dim = lblRange->palette();
    dim.setColor(QPalette::WindowText, dim.color(QPalette::PlaceholderText));
    lblRange->setPalette(dim);

    lblName->setMinimumWidth(60);
    // A long name must not widen the tile: its size hint is ignored, the label takes what is left,
    // and the tooltip gives the name in full.
    lblName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblName->setToolTip(Text(NameWithUnit(def)));
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(6, 2, 6, 2);
    rows->setSpacing(0);
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(lblName, 1);
    valueRow->addWidget(lblValue);
    valueRow->addWidget(lblUnit);
    rows->addLayout(valueRow);
    rows->addWidget(lblRange);
    lblRange->setAlignment(Qt::AlignRight);
    QFont small = lblRange->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lblRange->setFont(small);
    // Needs all four labels, so it comes last; it gives them their texts before any board is
    // shown.
    Show(TBoard::TTile{});
}

QString TValueTile::Format(double v, const TUnitChoice &units) const { return Text(ShowValue(Def, Setting, units, v).Text); }

void TValueTile::Show(const TBoard::TTile &tile, bool greyed, const TUnitChoice &units)
{
    // Disabled is what every style draws grey.
    if (isEnabled() == greyed)
        setEnabled(!greyed);
    const TShownValue shown = ShowValue(Def, Setting, units, tile.Current());
    const QString value = Text(shown.Text);
    if (lblValue->text() != value)
        lblValue->setText(value);
    if (lblUnit->text() != Text(shown.Unit))
        lblUnit->setText(Text(shown.Unit));
    // Bits and identifiers have no span worth a line.
    const bool span = Setting.Style != TGaugeStyle::Lamp && Setting.Style != TGaugeStyle::Text;
    // Until a sample has been seen there is no lowest or highest to format, so dashes hold the
    // line's place.
    const QString range = !span ? QString()
                          : tile.Seen() ? QStringLiteral("low %1   high %2").arg(Format(tile.Lowest(), units), Format(tile.Highest(), units))
                                        : QStringLiteral("low --   high --");
    lblRange->setVisible(span);
    if (lblRange->text() != range)
        lblRange->setText(range);
}

TTileGrid::TTileGrid(QWidget *parent) : QWidget(parent), Grid(new QGridLayout(this))
{
    setObjectName(QStringLiteral("tiles"));
    Grid->setContentsMargins(4, 4, 4, 4);
    Grid->setSpacing(6);
}

void TTileGrid::SetValues(const TValues &values)
{
    // Deleting a tile also takes it out of the layout and off its parent.
    for (TValueTile *tile : Items)
        delete tile;
    Items.clear();
    Order.clear();
    Hidden.assign(values.Size(), false);
    for (std::size_t i = 0; i < values.Size(); ++i)
        Items.push_back(new TValueTile(values.Defs()[i], DefaultGauge(values, i), this));
    for (bool bits : {false, true})
        for (std::size_t i = 0; i < values.Size(); ++i)
            if ((values.Defs()[i].Kind == TValueKind::Bit) == bits)
                Order.push_back(i);
    // By name within each kind, as one looks a value up.
    const auto byName = [&](std::size_t a, std::size_t b) {
        // Bits sort after all other kinds, whatever their names; equal names keep the order of the
        // values because the sort is stable.
        const bool bitA = values.Defs()[a].Kind == TValueKind::Bit, bitB = values.Defs()[b].Kind == TValueKind::Bit;
        if (bitA != bitB)
            return bitB;
        return QString::compare(Text(values.Defs()[a].Name), Text(values.Defs()[b].Name), Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(Order.begin(), Order.end(), byName);
    // Reflow's count is at least 1, so 0 never matches and forces a new layout.
    Columns = 0;
    Reflow();
}

void TTileGrid::Show(const TBoard &board, const std::vector<bool> &greyed)
{
    const auto &tiles = board.Tiles();
    // Stops at the shorter of the two lists; a tile beyond the end of greyed is shown as not
    // greyed.
    for (std::size_t i = 0; i < Items.size() && i < tiles.size(); ++i)
        Items[i]->Show(tiles[i], i < greyed.size() && greyed[i], Units);
}

void TTileGrid::SetHidden(const std::vector<bool> &hidden)
{
    Hidden = hidden;
    // A short list is padded, so values it doesn't mention stay visible.
    Hidden.resize(Items.size(), false);
    Columns = 0;
    Reflow();
}

void TTileGrid::SetFilter(const QString &text)
{
    // Text of blanks alone becomes empty, which lets every name through.
    Filter = text.trimmed();
    Columns = 0;
    Reflow();
}

void TTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Reflow();
}

void TTileGrid::Reflow()
{
    const int columns = std::max(1, width() / TileWidth);
    if (columns == Columns)
        return;
    Columns = columns;
    for (TValueTile *tile : Items)
        Grid->removeWidget(tile);
    int at = 0;
    for (std::size_t i : Order) {
        TValueTile *tile = Items[i];
        const bool shown = (i >= Hidden.size() || !Hidden[i]) &&
                           (Filter.isEmpty() || tile->lblName->text().contains(Filter, Qt::CaseInsensitive));
        tile->setVisible(shown);
        if (!shown)
            continue;
        // Only shown tiles advance at, so hidden ones leave no gap. With 4 columns, at = 5 goes to
        // row 1, column 1.
        Grid->addWidget(tile, at / columns, at % columns);
        ++at;
    }
    // The grid keeps its row count when tiles are removed, so the stretch of an earlier layout has
    // to be cleared.
    for (int r = 0; r < Grid->rowCount(); ++r)
        Grid->setRowStretch(r, 0);
    // Rounds up to the first row below the tiles, which takes the spare height and keeps them at
    // the top: 9 tiles in 4 columns fill rows 0 to 2, and (9 + 3) / 4 = 3.
    Grid->setRowStretch((at + columns - 1) / columns, 1);
}
