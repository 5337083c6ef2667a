#include "Tiles.h"

#include "ValueOutput.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr int TileWidth = 170;

QString Text(const std::string &s) { return QString::fromStdString(s); }

QLabel *NewLabel(QWidget *parent, const char *name, Qt::Alignment align)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(align);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QString TileValueText(const TBoard::TTile &tile)
{
    const std::optional<double> now = tile.Current();
    return now ? Text(ShownValue(*now)) : QStringLiteral("--");
}

TValueTile::TValueTile(const TValueDef &def, QWidget *parent) : QFrame(parent)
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
    large.setPointSizeF(large.pointSizeF() * 2.2);
    large.setBold(true);
    lblValue->setFont(large);
    lblUnit = NewLabel(this, "unit", Qt::AlignLeft | Qt::AlignBottom);
    lblUnit->setText(Text(def.Unit));
    lblRange = NewLabel(this, "range", Qt::AlignLeft);
    QPalette dim = lblRange->palette();
    dim.setColor(QPalette::WindowText, dim.color(QPalette::PlaceholderText));
    lblRange->setPalette(dim);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(8, 6, 8, 6);
    rows->setSpacing(2);
    rows->addWidget(lblName);
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(lblValue, 1);
    valueRow->addWidget(lblUnit);
    rows->addLayout(valueRow);
    rows->addWidget(lblRange);
    Show(TBoard::TTile{});
}

void TValueTile::Show(const TBoard::TTile &tile, bool greyed)
{
    // Disabled is what every style draws grey.
    if (isEnabled() == greyed)
        setEnabled(!greyed);
    const QString value = TileValueText(tile);
    if (lblValue->text() != value)
        lblValue->setText(value);
    const QString range = tile.Seen() ? QStringLiteral("low %1   high %2")
                                             .arg(Text(ShownValue(tile.Lowest())), Text(ShownValue(tile.Highest())))
                                       : QStringLiteral("low --   high --");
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
    for (TValueTile *tile : Items)
        delete tile;
    Items.clear();
    Order.clear();
    for (const TValueDef &def : values.Defs())
        Items.push_back(new TValueTile(def, this));
    for (bool bits : {false, true})
        for (std::size_t i = 0; i < values.Size(); ++i)
            if ((values.Defs()[i].Kind == TValueKind::Bit) == bits)
                Order.push_back(i);
    Columns = 0;
    Reflow();
}

void TTileGrid::Show(const TBoard &board, const std::vector<bool> &greyed)
{
    const auto &tiles = board.Tiles();
    for (std::size_t i = 0; i < Items.size() && i < tiles.size(); ++i)
        Items[i]->Show(tiles[i], i < greyed.size() && greyed[i]);
}

void TTileGrid::SetFilter(const QString &text)
{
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
        const bool shown = Filter.isEmpty() || tile->lblName->text().contains(Filter, Qt::CaseInsensitive);
        tile->setVisible(shown);
        if (!shown)
            continue;
        Grid->addWidget(tile, at / columns, at % columns);
        ++at;
    }
    for (int r = 0; r < Grid->rowCount(); ++r)
        Grid->setRowStretch(r, 0);
    Grid->setRowStretch((at + columns - 1) / columns, 1);
}
