/*
 * Paints the gauges of a dashboard and packs them into columns. SetLayout builds one widget per
 * gauge whose name the profile has and places them. After that, each call of the board's Show
 * hands every gauge its tile; the gauge turns it into text, band and raw number, and asks for a
 * repaint only when something visible may have moved. Painting then works from that stored state
 * alone. Items and Indexes run in parallel: the widget at k shows the value at Indexes[k], so both
 * are filled and cleared together.
 */
#include "Gauges.h"

#include "ValueOutput.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int CellWidth = 150;   // a column of gauges
constexpr int RowUnit = 46;      // a lamp's height; others take several
constexpr int Gap = 6;

QString Q(const std::string &s) { return QString::fromStdString(s); }

// Rows of RowUnit a gauge takes at size 1.
int Units(TGaugeStyle style)
{
    // Place and sizeHint both multiply this by RowUnit and the gauge's size, so a changed count
    // moves both alike. A normal dial takes 3 * 46 = 138 pixels of a column, a large one 276.
    switch (style) {
    case TGaugeStyle::Lamp:
        return 1;
    case TGaugeStyle::Dial:
        return 3;
    default:
        return 2;
    }
}

// The font comes by value, so the widget's own font stays as it is. The floor of 8 keeps tiny
// boxes from asking for a zero size. The result has a pixel size even if the given font was set in
// points, which the shrinking loops below need, as they read pixelSize().
QFont Sized(QFont font, double pixels, bool bold)
{
    font.setPixelSize(std::max(8, static_cast<int>(pixels)));
    font.setBold(bold);
    return font;
}

} // namespace

// ---- one gauge ----------------------------------------------------------------

TGaugeWidget::TGaugeWidget(const TValueDef &def, const TGauge &gauge, std::pair<double, double> scale, QWidget *parent)
    : QWidget(parent), Def(def), Setting(gauge), Scale(scale)
{
    setObjectName(QStringLiteral("gauge:") + Q(def.Name));
    // The rounded frame leaves the corners unpainted, so Qt has to fill in the background behind
    // the widget.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    ValueText = QStringLiteral("--");
    setToolTip(Q(NameWithUnit(def)));
}

QSize TGaugeWidget::sizeHint() const
{
    // Any size other than 2 counts as normal, here as in Place. The Gap taken off is the space
    // between neighbours: a large dial asks for 300 - 6 by 276 - 6 pixels.
    const int size = Setting.Size == 2 ? 2 : 1;
    return {CellWidth * size - Gap, RowUnit * Units(Setting.Style) * size - Gap};
}

// Formats the tile's current value and its extremes with the same ShowValue call, so the range
// carries the same unit and decimals as the number above it. The raw number is kept besides the
// text because dials and bars are drawn in the profile's unit, whichever unit is shown.
void TGaugeWidget::Show(const TBoard::TTile &tile, bool greyed, const TUnitChoice &units)
{
    const std::optional<double> now = tile.Current();
    const TShownValue shown = ShowValue(Def, Setting, units, now);
    const QString value = Q(shown.Text);
    const QString unit = Q(shown.Unit);
    QString range;
    // Lamps and texts get no range, as a lowest and highest say nothing about an on/off bit or an
    // identifier.
    if (tile.Seen() && Setting.Style != TGaugeStyle::Lamp && Setting.Style != TGaugeStyle::Text) {
        const auto low = ShowValue(Def, Setting, units, tile.Lowest()), high = ShowValue(Def, Setting, units, tile.Highest());
        range = QStringLiteral("%1 – %2").arg(Q(low.Text), Q(high.Text));
    }
    // The raw number is compared as well as the text: 1097.2 and 1097.4 may both read "1097", yet
    // the pointer or bar has to move. This must stand before the assignments below, which
    // overwrite the old state it compares with.
    const bool changed = value != ValueText || unit != UnitText || range != RangeText || greyed != Grey ||
                         shown.Band != Shown.Band || (now && (!HasRaw || *now != Raw));
    Shown = shown;
    ValueText = value;
    UnitText = unit;
    RangeText = range;
    Grey = greyed;
    HasRaw = now.has_value();
    Raw = now.value_or(0);
    if (changed)
        update();
}

// The value's place on the scale from 0 to 1, held at the ends when it lies outside: 3500 on 0 to
// 7000 gives 0.5, 8000 gives 1. Without a value, or with a scale of no width, it is 0, which also
// avoids dividing by zero.
double TGaugeWidget::Fraction() const
{
    if (!HasRaw || !(Scale.second > Scale.first))
        return 0;
    return std::clamp((Raw - Scale.first) / (Scale.second - Scale.first), 0.0, 1.0);
}

void TGaugeWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool warns = Shown.Band == TBand::Low || Shown.Band == TBand::High;
    const QPalette pal = palette();
    QColor ink = pal.color(Grey ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
    QColor accent = warns ? QColor(Q(Setting.Colour)) : pal.color(QPalette::Highlight);
    // The colour comes from the settings as a name; one Qt cannot read falls back to the default
    // red.
    if (!accent.isValid())
        accent = QColor(0xd3, 0x2f, 0x2f);
    // Comes after the warning colour is chosen, so that a greyed gauge loses it even while its
    // value is outside the band.
    if (Grey)
        accent = pal.color(QPalette::Disabled, QPalette::WindowText);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor back = pal.color(QPalette::Base);
    if (warns && !Grey) {
        back = accent;
        back.setAlpha(40);
    }
    p.setPen(QPen(warns && !Grey ? accent : pal.color(QPalette::Mid), warns ? 3 : 1));
    // The frame is filled twice: first solid, then with the warning tint, whose alpha of 40 in 255
    // would otherwise blend with whatever lies behind the gauge.
    p.setBrush(pal.color(QPalette::Base));
    p.drawRoundedRect(area, 6, 6);
    p.setBrush(back);
    p.drawRoundedRect(area, 6, 6);

    const QRectF inner = area.adjusted(8, 4, -8, -4);
    switch (Setting.Style) {
    case TGaugeStyle::Dial:
        PaintDial(p, inner, ink, accent);
        return;
    case TGaugeStyle::Bar:
        PaintBar(p, inner, ink, accent);
        return;
    case TGaugeStyle::Lamp:
        PaintLamp(p, inner, ink, accent);
        return;
    default:
        break;
    }
    // A number (or text): the name above, the value as large as the box allows.
    const double h = inner.height();
    p.setPen(ink);
    p.setFont(Sized(font(), std::min(h * 0.2, 18.0), true));
    const QRectF head(inner.left(), inner.top(), inner.width(), h * 0.26);
    p.drawText(head, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(Q(Def.Name), Qt::ElideRight, static_cast<int>(head.width())));
    if (warns && !Grey)
        p.setPen(accent);
    const bool text = Setting.Style == TGaugeStyle::Text;
    // The head takes 0.26 of the height. With a range the value gets 0.52 and the range the
    // remaining 0.22; without one the value grows to 0.7.
    const double valueHeight = h * (RangeText.isEmpty() ? 0.7 : 0.52);
    QFont big = Sized(font(), valueHeight * (text ? 0.5 : 0.8), true);
    const QString unit = UnitText.isEmpty() ? QString() : QStringLiteral(" ") + UnitText;
    QFont small = Sized(font(), std::min(valueHeight * 0.35, 20.0), false);
    // The unit's width is measured first and kept free, so the number shrinks to make room for it.
    // Shrinking stops at 9 pixels, which also ends the loop when the box is too narrow for any
    // size.
    const double unitWidth = QFontMetrics(small).horizontalAdvance(unit);
    // The number shrinks rather than being cut.
    while (QFontMetrics(big).horizontalAdvance(ValueText) > inner.width() - unitWidth && big.pixelSize() > 9)
        big.setPixelSize(big.pixelSize() - 1);
    const QRectF valueBox(inner.left(), head.bottom(), inner.width() - unitWidth, valueHeight);
    p.setFont(big);
    p.drawText(valueBox, Qt::AlignRight | Qt::AlignVCenter, ValueText);
    p.setFont(small);
    p.setPen(ink);
    p.drawText(QRectF(valueBox.right(), valueBox.top(), unitWidth + 2, valueBox.height() * 0.8),
               Qt::AlignLeft | Qt::AlignBottom, unit);
    if (!RangeText.isEmpty()) {
        p.setPen(pal.color(QPalette::Disabled, QPalette::WindowText));
        p.setFont(Sized(font(), std::min(h * 0.16, 14.0), false));
        p.drawText(QRectF(inner.left(), valueBox.bottom(), inner.width(), inner.bottom() - valueBox.bottom()),
                   Qt::AlignRight | Qt::AlignVCenter, RangeText);
    }
}

void TGaugeWidget::PaintDial(QPainter &p, const QRectF &area, const QColor &ink, const QColor &accent)
{
    // A 240° arc, the lowest at lower left; the band's warning zones marked.
    // The arc's lowest points stand at about 0.87 of its side below the top.
    const double side = std::min(area.width(), area.height() * 1.0);
    // The square reaches below the area by design: the arc leaves the bottom of its circle open,
    // so only empty space falls outside.
    const QRectF dial(area.center().x() - side / 2, area.top() + side * 0.12, side, side);
    // Qt counts angles anticlockwise from three o'clock, so the arc runs clockwise from 210° at
    // lower left to -30° at lower right. Half of the scale stands at 210 - 120 = 90°, straight up.
    const double start = 210, sweep = -240;
    const auto angleOf = [&](double raw) {
        const double f = Scale.second > Scale.first ? std::clamp((raw - Scale.first) / (Scale.second - Scale.first), 0.0, 1.0) : 0;
        return start + sweep * f;
    };
    const double thick = std::max(4.0, side * 0.07);
    const QRectF ring = dial.adjusted(thick, thick, -thick, -thick);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette().color(QPalette::Midlight), thick, Qt::SolidLine, Qt::FlatCap));
    // drawArc takes sixteenths of a degree, hence the factor 16 here and below.
    p.drawArc(ring, static_cast<int>(start * 16), static_cast<int>(sweep * 16));
    QColor warnColour(Q(Setting.Colour));
    warnColour.setAlpha(140);
    p.setPen(QPen(warnColour, thick, Qt::SolidLine, Qt::FlatCap));
    // A limit at or beyond the end of the scale leaves no zone to mark. With High at 6000 on 0 to
    // 7000 the zone runs from about 4° to -30°.
    if (Setting.High && *Setting.High < Scale.second)
        p.drawArc(ring, static_cast<int>(angleOf(*Setting.High) * 16),
                  static_cast<int>((angleOf(Scale.second) - angleOf(*Setting.High)) * 16));
    if (Setting.Low && *Setting.Low > Scale.first)
        p.drawArc(ring, static_cast<int>(start * 16), static_cast<int>((angleOf(*Setting.Low) - start) * 16));
    // Drawn after the zones, so the value's arc covers them as far as it reaches.
    if (HasRaw) {
        p.setPen(QPen(accent, thick, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, static_cast<int>(start * 16), static_cast<int>((angleOf(Raw) - start) * 16));
        // A pointer across the ring only, clear of the number in the middle.
        const double a = angleOf(Raw) * M_PI / 180;
        const QPointF c = ring.center();
        const double r = ring.width() / 2;
        // A point at f times the ring's radius. The sine is subtracted because y grows downwards
        // on the screen while the angle grows upwards.
        const auto at = [&](double f) { return QPointF(c.x() + r * f * std::cos(a), c.y() - r * f * std::sin(a)); };
        p.setPen(QPen(ink, std::max(2.0, thick / 3), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(0.78), at(1.12));
    }
    // Name above, value in the middle, unit and range below.
    p.setPen(ink);
    p.setFont(Sized(font(), std::min(area.height() * 0.09, 18.0), true));
    p.drawText(QRectF(area.left(), area.top(), area.width(), side * 0.14), Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(p.font()).elidedText(Q(Def.Name), Qt::ElideRight, static_cast<int>(area.width())));
    if (Shown.Band == TBand::Low || Shown.Band == TBand::High)
        p.setPen(accent);
    QFont big = Sized(font(), side * 0.2, true);
    while (QFontMetrics(big).horizontalAdvance(ValueText) > ring.width() * 0.8 && big.pixelSize() > 9)
        big.setPixelSize(big.pixelSize() - 1);
    p.setFont(big);
    const QRectF middle(ring.left(), ring.center().y() - side * 0.14, ring.width(), side * 0.26);
    p.drawText(middle, Qt::AlignCenter, ValueText);
    p.setPen(ink);
    p.setFont(Sized(font(), side * 0.08, false));
    p.drawText(QRectF(ring.left(), middle.bottom(), ring.width(), side * 0.12), Qt::AlignHCenter | Qt::AlignTop,
               UnitText);
    if (!RangeText.isEmpty()) {
        p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        p.setFont(Sized(font(), std::min(side * 0.065, 14.0), false));
        p.drawText(QRectF(area.left(), area.bottom() - side * 0.1, area.width(), side * 0.1),
                   Qt::AlignHCenter | Qt::AlignBottom, RangeText);
    }
}

void TGaugeWidget::PaintBar(QPainter &p, const QRectF &area, const QColor &ink, const QColor &accent)
{
    // The name and the range on top, the value large, the bar under it.
    const double h = area.height();
    const QRectF head(area.left(), area.top(), area.width(), h * 0.24);
    QFont rangeFont = Sized(font(), std::min(h * 0.16, 14.0), false);
    // The range's width and 6 pixels of space are kept free, so a long name is elided before it
    // runs into the range.
    const double rangeWidth = RangeText.isEmpty() ? 0 : QFontMetrics(rangeFont).horizontalAdvance(RangeText) + 6;
    p.setPen(ink);
    p.setFont(Sized(font(), std::min(h * 0.2, 18.0), true));
    p.drawText(head.adjusted(0, 0, -rangeWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(Q(Def.Name), Qt::ElideRight, static_cast<int>(head.width() - rangeWidth)));
    if (!RangeText.isEmpty()) {
        p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        p.setFont(rangeFont);
        p.drawText(head, Qt::AlignRight | Qt::AlignVCenter, RangeText);
    }
    const QString value = ValueText + (UnitText.isEmpty() ? QString() : QStringLiteral(" ") + UnitText);
    QFont big = Sized(font(), h * 0.34, true);
    while (QFontMetrics(big).horizontalAdvance(value) > area.width() && big.pixelSize() > 9)
        big.setPixelSize(big.pixelSize() - 1);
    p.setPen(Shown.Band == TBand::Low || Shown.Band == TBand::High ? accent : ink);
    p.setFont(big);
    p.drawText(QRectF(area.left(), head.bottom(), area.width(), h * 0.46), Qt::AlignRight | Qt::AlignVCenter, value);
    // The track spans 0.74 to 0.96 of the height, just below the value's box, which ends at 0.24 +
    // 0.46 = 0.70.
    const QRectF track(area.left(), area.top() + h * 0.74, area.width(), h * 0.22);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Midlight));
    p.drawRoundedRect(track, 3, 3);
    // Divides by the scale's width unguarded, so it may be called only inside the check that
    // follows.
    const auto x = [&](double raw) {
        const double f = std::clamp((raw - Scale.first) / (Scale.second - Scale.first), 0.0, 1.0);
        return track.left() + f * track.width();
    };
    if (Scale.second > Scale.first) {
        QColor warnColour(Q(Setting.Colour));
        warnColour.setAlpha(110);
        p.setBrush(warnColour);
        if (Setting.High && *Setting.High < Scale.second)
            p.drawRect(QRectF(QPointF(x(*Setting.High), track.top()), track.bottomRight()));
        if (Setting.Low && *Setting.Low > Scale.first)
            p.drawRect(QRectF(track.topLeft(), QPointF(x(*Setting.Low), track.bottom())));
    }
    if (HasRaw) {
        p.setBrush(accent);
        // The bar fills the middle 0.6 of the track's height, so the warning zones stay visible
        // above and below it.
        p.drawRoundedRect(QRectF(track.left(), track.top() + track.height() * 0.2, Fraction() * track.width(),
                                 track.height() * 0.6), 2, 2);
    }
}

void TGaugeWidget::PaintLamp(QPainter &p, const QRectF &area, const QColor &ink, const QColor &accent)
{
    const double d = std::min(area.height() * 0.8, 28.0);
    const QRectF lamp(area.left(), area.center().y() - d / 2, d, d);
    const bool on = HasRaw && Raw != 0;
    const bool warns = Shown.Band == TBand::Low || Shown.Band == TBand::High;
    // Three resting states: no value takes the window's colour, on is green, off is a mid grey. A
    // warning then replaces any of them with the accent, which paintEvent has already muted for a
    // greyed gauge.
    QColor fill = !HasRaw ? palette().color(QPalette::Window) : on ? QColor(0x2e, 0xa0, 0x43) : palette().color(QPalette::Mid);
    if (warns)
        fill = accent;
    if (Grey && HasRaw)
        fill = fill.lighter(150);
    p.setPen(QPen(ink, 1));
    p.setBrush(fill);
    p.drawEllipse(lamp);
    p.setPen(ink);
    p.setFont(Sized(font(), std::min(area.height() * 0.42, 16.0), on));
    const QRectF label(lamp.right() + 8, area.top(), area.right() - lamp.right() - 8, area.height());
    // Elided in the middle because the state stands at the end: a long name loses letters, but
    // "on" or "off" stays readable.
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(Q(Def.Name) + QStringLiteral("  ") + ValueText, Qt::ElideMiddle,
                                                 static_cast<int>(label.width())));
}

// ---- the board ----------------------------------------------------------------

TGaugeBoard::TGaugeBoard(QWidget *parent) : QWidget(parent), Beep([] { QApplication::beep(); })
{
    setObjectName(QStringLiteral("gauges"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells a surrounding layout to ask heightForWidth, since a narrower board has fewer columns
    // and grows taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TGaugeBoard::SetLayout(const TValues &values, const TDashLayout &layout)
{
    for (TGaugeWidget *g : Items)
        delete g;
    Items.clear();
    Indexes.clear();
    // The watch remembers warnings by position in Items, and those positions now belong to other
    // gauges.
    Watch.Reset();
    ValueCount = values.Size();
    for (const TGauge &gauge : layout.Gauges)
        for (std::size_t i = 0; i < values.Size(); ++i)
            if (values.Defs()[i].Name == gauge.Name) {
                // The scale is fixed here, from the value's meaning or formula and with no seen
                // range, so it does not shift while values come in. The inner loop stops at the
                // first value of that name; a name the profile lacks gets no widget.
                auto *w = new TGaugeWidget(values.Defs()[i], gauge,
                                           GaugeScale(values, i, FormulaRange(values, i), std::nullopt), this);
                // A child added to a parent that is already visible stays hidden until it is
                // shown.
                w->show();
                Items.push_back(w);
                Indexes.push_back(i);
                break;
            }
    Place(width(), true);
    updateGeometry();
}

// One flag per value of the profile, not per gauge; two gauges of the same value set the same
// flag. The indexes fit because SetLayout takes them and ValueCount from the same values.
std::vector<bool> TGaugeBoard::Chosen() const
{
    std::vector<bool> chosen(ValueCount, false);
    for (std::size_t i : Indexes)
        chosen[i] = true;
    return chosen;
}

void TGaugeBoard::Show(const TBoard &board, const std::vector<bool> &greyed, const TUnitChoice &units, bool live)
{
    const auto &tiles = board.Tiles();
    bool beep = false;
    for (std::size_t k = 0; k < Items.size(); ++k) {
        const std::size_t i = Indexes[k];
        // The board passed in may hold fewer tiles than the profile the layout was built from;
        // such gauges keep what they last showed.
        if (i >= tiles.size())
            continue;
        const bool grey = i < greyed.size() && greyed[i];
        Items[k]->Show(tiles[i], grey, units);
        // Only a live value may sound: a drive played back or a stale number is no alarm.
        const bool entered = Watch.Entered(k, grey || !live ? TBand::None : Items[k]->Band());
        beep = beep || (entered && Items[k]->Gauge().Sound);
    }
    // One beep per refresh, however many gauges began to warn in it.
    if (beep && Beep)
        Beep();
}

// Each gauge at the lowest place its columns allow, in order.
int TGaugeBoard::Place(int width, bool move) const
{
    const int columns = std::max(1, width / CellWidth);
    // At 700 pixels there are 4 columns of 175 each. A board narrower than one column keeps a cell
    // of 150, and its gauges run past the edge.
    const int cell = std::max(CellWidth, width / columns);   // the columns share the width
    std::vector<int> skyline(static_cast<std::size_t>(columns), 0);
    int bottom = 0;
    for (TGaugeWidget *g : Items) {
        // A large gauge on a board of one column is held to that column; otherwise the search
        // below would find no place for it.
        const int span = std::min(columns, g->Gauge().Size == 2 ? 2 : 1);
        const int height = RowUnit * Units(g->Gauge().Style) * (g->Gauge().Size == 2 ? 2 : 1);
        int bestCol = 0, bestY = INT_MAX;
        for (int c = 0; c + span <= columns; ++c) {
            // A gauge two columns wide rests on the taller of the two. The strict comparison that
            // follows gives ties to the leftmost place.
            const int y = *std::max_element(skyline.begin() + c, skyline.begin() + c + span);
            if (y < bestY) {
                bestY = y;
                bestCol = c;
            }
        }
        if (move)
            g->setGeometry(Gap / 2 + bestCol * cell, Gap / 2 + bestY, span * cell - Gap, height - Gap);
        for (int c = bestCol; c < bestCol + span; ++c)
            skyline[static_cast<std::size_t>(c)] = bestY + height;
        bottom = std::max(bottom, bestY + height);
    }
    return bottom + Gap;
}

int TGaugeBoard::heightForWidth(int width) const { return Place(width, false); }

QSize TGaugeBoard::sizeHint() const { return {CellWidth * 4, heightForWidth(CellWidth * 4)}; }

QSize TGaugeBoard::minimumSizeHint() const { return {CellWidth, RowUnit}; }

void TGaugeBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height needed follows from the width and the gauges alone, so the resize that
    // setMinimumHeight may cause arrives at the same figure and settles.
    const int needed = Place(event->size().width(), true);
    if (minimumHeight() != needed)
        setMinimumHeight(needed);   // a scroll area around the board scrolls the rest
}

void TGaugeBoard::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Edit gauges…"), this, &TGaugeBoard::EditAsked);
    // exec returns only once the menu has closed, so the menu can live on the stack.
    menu.exec(event->globalPos());
}
