// The reference the traffic pane replaced: every line put into the document
// (laid out, scrolled, repainted) as it is appended.  Kept only so that the
// benchmark can show both figures.
#include "TrafficPane.h"

#include <QTextBlock>
#include <QTextCursor>

struct TrafficPane::Impl {};

TrafficPane::TrafficPane(QWidget *parent) : QPlainTextEdit(parent), d(std::make_unique<Impl>()) {}

TrafficPane::~TrafficPane() = default;

void TrafficPane::AppendLine(const QString &text, const QColor &color)
{
    QTextCharFormat fmt;
    fmt.setForeground(color);
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        c.insertBlock();
    c.insertText(text, fmt);
}

void TrafficPane::Clear() { clear(); }

int TrafficPane::LineCount() const { return document()->isEmpty() ? 0 : document()->blockCount(); }

void TrafficPane::Flush() {}

void TrafficPane::Show() { repaint(); }

void TrafficPane::paintEvent(QPaintEvent *event) { QPlainTextEdit::paintEvent(event); }

QString TrafficPane::Text() { return toPlainText(); }

QColor TrafficPane::LineColor(int index)
{
    QTextBlock b = document()->findBlockByNumber(index);
    return b.isValid() ? b.charFormat().foreground().color() : QColor();
}
