// The traffic pane.  Rendering one line at a time (layout, scroll, repaint on
// every append) tops out near a thousand lines a second, far below what a
// fast link delivers.  So appended lines are gathered as colour runs and put
// into the document together, at most every RefreshMs while lines keep
// coming, after RefreshMs of quiet by a timer, and whenever the owner flushes.
// An emptying only marks the document; it is emptied at the next refresh, so
// lines that are appended and emptied between two refreshes cost no layout.
// Paint events only arrive while the thread processes its events; Show()
// paints at once for an owner about to block.
#include "TrafficPane.h"
#include "Gui.h"

#include <QElapsedTimer>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <vector>

namespace {

// Consecutive lines of one colour, joined by '\n'.
struct ColourRun {
    QColor Colour;
    QString Text;
};

bool BreaksBlock(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2029 /* paragraph separator */ ||
           u == 0xFDD0 || u == 0xFDD1 /* frame marks */;
}

// The document would split a line at these characters, so the pane's line
// count would no longer be the document's.  A break becomes a line break
// inside the block; a frame mark, which no byte list or message carries, a
// replacement character.
QString OneBlock(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && !BreaksBlock(text[i]))
        ++i;
    if (i == text.size())
        return text;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text).left(i));
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;   // CR LF is one break
        if (u == u'\n' || u == u'\r' || u == 0x2029)
            out.append(QChar(QChar::LineSeparator));
        else if (u == 0xFDD0 || u == 0xFDD1)
            out.append(QChar(QChar::ReplacementCharacter));
        else
            out.append(text[i]);
    }
    return out;
}

}   // namespace

struct TrafficPane::Impl {
    std::vector<ColourRun> Runs;   // gathered lines, oldest first
    int PendingLines = 0;
    bool ClearPending = false;     // the document is to be emptied before the runs go in
    bool DocHasLine = false;       // tells an empty appended line from an empty document
    bool Unpainted = false;        // the document changed since the pane was last painted
    QElapsedTimer SinceRefresh;
    QTimer RefreshTimer;

    int DocumentLines(const QTextDocument *doc) const
    {
        if (ClearPending)
            return 0;
        if (!DocHasLine && doc->isEmpty())
            return 0;
        return doc->blockCount();
    }
};

TrafficPane::TrafficPane(QWidget *parent) : QPlainTextEdit(parent), d(std::make_unique<Impl>())
{
    setFont(Gui::MonoFont());

    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);   // every line brings its own colour
    // Keep the selection visible when the pane loses the focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);   // byte lists have no blanks
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::ClickFocus);   // no tab stop
    setTabChangesFocus(true);
    // Endless runs must not pile up undo history.
    setUndoRedoEnabled(false);

    d->RefreshTimer.setSingleShot(true);
    d->RefreshTimer.setInterval(RefreshMs);
    connect(&d->RefreshTimer, &QTimer::timeout, this, &TrafficPane::Flush);
}

TrafficPane::~TrafficPane() = default;

void TrafficPane::AppendLine(const QString &text, const QColor &color)
{
    if (!d->Runs.empty() && d->Runs.back().Colour == color) {
        QString &run = d->Runs.back().Text;
        run.append(u'\n');
        run.append(OneBlock(text));
    } else {
        d->Runs.push_back({color, OneBlock(text)});
    }
    ++d->PendingLines;

    if (!d->SinceRefresh.isValid() || d->SinceRefresh.elapsed() >= RefreshMs || d->PendingLines >= MaxPendingLines)
        Flush();
    else if (!d->RefreshTimer.isActive())
        d->RefreshTimer.start();
}

void TrafficPane::Clear()
{
    d->Runs.clear();
    d->PendingLines = 0;
    d->ClearPending = true;
    d->DocHasLine = false;
}

int TrafficPane::LineCount() const { return d->DocumentLines(document()) + d->PendingLines; }

void TrafficPane::Flush()
{
    d->RefreshTimer.stop();
    d->SinceRefresh.start();
    if (d->ClearPending) {
        d->ClearPending = false;
        d->Unpainted = true;
        clear();
    }
    if (d->Runs.empty())
        return;
    d->Unpainted = true;

    QTextCursor c(document());
    c.beginEditBlock();
    c.movePosition(QTextCursor::End);
    bool first = !d->DocHasLine && document()->isEmpty();
    for (const ColourRun &run : d->Runs) {
        QTextCharFormat fmt;
        fmt.setForeground(run.Colour);
        // The block's own format colours an empty line; the '\n' inside a
        // run starts blocks with the run's format too.
        if (first)
            c.setBlockCharFormat(fmt);
        else
            c.insertBlock(QTextBlockFormat(), fmt);
        first = false;
        c.insertText(run.Text, fmt);
    }
    c.endEditBlock();
    d->Runs.clear();
    d->PendingLines = 0;
    d->DocHasLine = true;

    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TrafficPane::Show()
{
    if (!d->Runs.empty() || d->ClearPending)
        Flush();
    // Repainting paints every changed widget of the window, the scroll bar
    // and an error counter beside the pane included.
    if (d->Unpainted && isVisible())
        repaint();
}

void TrafficPane::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    d->Unpainted = false;
}

QString TrafficPane::Text()
{
    Flush();
    QString out;
    if (d->DocumentLines(document()) == 0)
        return out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b != document()->begin())
            out.append(u'\n');
        out.append(b.text());
    }
    return out;
}

QColor TrafficPane::LineColor(int index)
{
    Flush();
    if (index < 0 || index >= d->DocumentLines(document()))
        return QColor();
    const QTextBlock b = document()->findBlockByNumber(index);
    if (!b.isValid())
        return QColor();
    QColor colour;
    bool any = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QColor c = it.fragment().charFormat().foreground().color();
        if (any && c != colour)
            return QColor();
        colour = c;
        any = true;
    }
    return any ? colour : b.charFormat().foreground().color();
}
