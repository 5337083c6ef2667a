#pragma once
// A black traffic pane: lines appended one at a time, each wholly in its own
// colour, emptied by its owner beyond a line limit.  Appends are gathered and
// put into the document together so that the pane keeps up with a fast link;
// an owner about to block its thread calls Show() so that nothing lags.

#include <QColor>
#include <QPlainTextEdit>
#include <QString>

#include <memory>

class TrafficPane : public QPlainTextEdit {
    Q_OBJECT
public:
    // How often gathered lines are put on screen while lines keep coming.
    static constexpr int RefreshMs = 25;
    // Gathered lines beyond this are put into the document at once, so an
    // owner that never empties the pane cannot grow the gathering buffer.
    static constexpr int MaxPendingLines = 4096;

    explicit TrafficPane(QWidget *parent = nullptr);
    ~TrafficPane() override;

    // Appends one line in `color`.  What the user sees is refreshed often
    // enough to look live; Flush() forces it.  Line breaks inside `text`
    // are shown as breaks within the one line, so it still counts once.
    void AppendLine(const QString &text, const QColor &color);
    // Empties the pane (pending lines included).
    void Clear();
    // The pane's own line count, as if every append had been rendered.
    int LineCount() const;
    // Puts every pending line into the document now and scrolls to the end.
    void Flush();
    // Flushes and paints the pane at once when anything appended or emptied
    // is not on screen yet.  For an owner about to block its thread (a pause,
    // a port read), during which no paint event can arrive.
    void Show();
    // The full text (pending lines included), lines joined by "\n".
    QString Text();
    // Colour of line `index` (0-based) as rendered, for tests; invalid when
    // there is no such line or it is not all in one colour.
    QColor LineColor(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
