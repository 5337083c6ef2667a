// The traffic pane gathers appended lines and renders them together; after
// any refresh it must hold exactly what line-by-line appending would have
// left, colours included.
#include "TrafficPane.h"

#include <QFontInfo>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const QColor Silver(192, 192, 192);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor Maroon(128, 0, 0);
const QColor Aqua(0, 255, 255);

// One expected line. The tests keep a vector of these as a model beside the pane, changing both in
// step so that they can be compared after a refresh.
struct Line {
    QString Text;
    QColor Colour;
};

// What line-by-line appending leaves: the plain list of lines.
void ExpectPaneHolds(TrafficPane &pane, const std::vector<Line> &want, const std::string &where)
{
    // Names the calling step in each failure below, since they all report lines of this shared
    // helper.
    SCOPED_TRACE(where);
    // The count comes first because the joined text cannot tell an empty pane from one holding a
    // single empty line: both give "". ASSERT leaves this helper only; the calling test carries
    // on.
    ASSERT_EQ(pane.LineCount(), static_cast<int>(want.size()));
    QStringList texts;
    for (const Line &l : want)
        texts << l.Text;
    EXPECT_EQ(pane.Text().toStdString(), texts.join(u'\n').toStdString());
    // A QTextDocument has at least one block even when it is empty, so blocks match lines only
    // once there is a line. For the rest, this catches a line break that splits one appended line
    // into two paragraphs.
    if (!want.empty()) {
        EXPECT_EQ(pane.document()->blockCount(), static_cast<int>(want.size()));
    }
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(pane.LineColor(static_cast<int>(i)), want[i].Colour) << "line " << i << " " << want[i].Text.toStdString();
    // One index past the end must give an invalid colour. For an empty pane that is index 0, so no
    // colour may linger there after an emptying.
    EXPECT_FALSE(pane.LineColor(static_cast<int>(want.size())).isValid());
}

TEST(TrafficPane, LinesComeOutWithTheirColours)
{
    // U+2028 breaks a row inside a paragraph without starting a new block, which keeps block
    // numbers equal to line numbers. A CR LF pair becomes one separator, not two: "c\r\nd\re" is
    // expected as c, d and e with two separators between them.
    const QString lineSep(QChar(QChar::LineSeparator));
    struct Case {
        const char *Name;
        std::vector<Line> Appended;
        std::vector<Line> Shown;   // empty: as appended
    };
    const std::vector<Case> cases = {
        {"one line", {{"$F4,$56,$00,$B6", Silver}}, {}},
        {"every kind of traffic line",
         {{"$F4,$56,$00,$B6", Silver},
          {"Recv: $F4,$56,$00,$B6", Green},
          {"Error: Request was not echoed", Red},
          {"Echo: ", Maroon},
          {"Head: ", Maroon},
          {"Data: ", Maroon},
          {"CSum: ", Maroon},
          {"Info: 1024 lines reached, cleared display log", Aqua},
          {"Recv: $00", Green}},
         {}},
        {"empty lines first, between and last",
         {{"", Red}, {"a", Silver}, {"", Green}, {"", Aqua}, {"b", Silver}, {"", Maroon}},
         {}},
        {"a single empty line", {{"", Green}}, {}},
        {"one colour throughout",
         {{"Item:1  Iter:1   $F4,$56,$00,$B6", Silver}, {"Item:2  Iter:1   $F4,$56,$0A,$AC", Silver}, {"", Silver}},
         {}},
        {"line breaks inside a line keep it one line",
         {{"a\nb", Red}, {"c\r\nd\re", Green}, {QString("f") + QChar(QChar::ParagraphSeparator) + "g", Silver}},
         {{"a" + lineSep + "b", Red}, {"c" + lineSep + "d" + lineSep + "e", Green}, {"f" + lineSep + "g", Silver}}},
        {"blanks and other characters kept",
         {{"  Item:10 Iter:1000 244,86,0,182 ", Silver}, {QString::fromUtf8("\xC3\xA9\tx"), Green}},
         {}},
    };
    for (const Case &c : cases) {
        TrafficPane pane;
        for (const Line &l : c.Appended)
            pane.AppendLine(l.Text, l.Colour);
        // Counted before the refresh, so lines still waiting must be included.
        EXPECT_EQ(pane.LineCount(), static_cast<int>(c.Appended.size())) << c.Name;
        pane.Flush();
        ExpectPaneHolds(pane, c.Shown.empty() ? c.Appended : c.Shown, c.Name);
    }
}

TEST(TrafficPane, CountsAndDropsLinesNotYetShown)
{
    TrafficPane pane;
    EXPECT_EQ(pane.LineCount(), 0);
    pane.AppendLine("a", Silver);
    pane.AppendLine("b", Green);
    pane.AppendLine("c", Red);
    EXPECT_EQ(pane.LineCount(), 3);

    // Drops a, b and c before they were ever rendered; the refresh below must bring up d alone,
    // without any of them.
    pane.Clear();
    EXPECT_EQ(pane.LineCount(), 0);
    pane.AppendLine("d", Aqua);
    EXPECT_EQ(pane.LineCount(), 1);
    pane.Flush();
    ExpectPaneHolds(pane, {{"d", Aqua}}, "cleared before a refresh");

    // Emptying a rendered pane counts at once, before the next refresh.
    pane.AppendLine("e", Green);
    pane.Flush();
    pane.Clear();
    EXPECT_EQ(pane.LineCount(), 0);
    // An empty line right after an emptying is the delicate case: the cleared document already has
    // one empty block, yet this line must count and keep its red, with f as the second line and
    // not the first.
    pane.AppendLine("", Red);
    pane.AppendLine("f", Silver);
    EXPECT_EQ(pane.LineCount(), 2);
    pane.Flush();
    ExpectPaneHolds(pane, {{"", Red}, {"f", Silver}}, "cleared after a refresh");

    // Nothing is appended after this emptying, so the refresh has no new lines to render and must
    // still remove the two old ones.
    pane.Clear();
    pane.Flush();
    ExpectPaneHolds(pane, {}, "emptied");
}

// The owners' rule: beyond 1024 lines the pane is emptied, the ALDL tab then
// writes its aqua notice.  A seeded random run of appends, emptyings and
// refreshes must leave what the plain list of lines leaves.
TEST(TrafficPane, RandomAppendsAndClearsMatchLineByLine)
{
    const std::vector<QColor> colours = {Silver, Green, Red, Maroon, Aqua};
    const std::vector<QString> texts = {"", "$F4,$56,$00,$B6", "Recv: $F4,$57,$01,$00,$B4",
                                        "Item:2  Iter:3   $F4,$58,$02,$C0,$80,$72",
                                        QString(300, u'x')};
    for (const unsigned seed : {1u, 2u, 3u}) {
        // The standard fixes mt19937's output, and plain remainders are used instead of library
        // distributions, so a seed and operation number from a failure message lead to the same
        // state again.
        std::mt19937 rng(seed);
        TrafficPane pane;
        std::vector<Line> model;
        int checks = 0;
        for (int op = 0; op < 12000; ++op) {
            // Out of 1000 rolls, 965 append, 2 empty the pane and 33 refresh it. Emptyings are
            // this rare so that some stretches grow past 1024 lines and reach the limit below.
            const unsigned roll = rng() % 1000;
            if (roll < 965) {
                // Braces evaluate their initialisers left to right, so the text is drawn before
                // the colour. With parentheses the order would be open and a seed could give
                // different runs.
                const Line l{texts[rng() % texts.size()], colours[rng() % colours.size()]};
                pane.AppendLine(l.Text, l.Colour);
                model.push_back(l);
                // The 1025th line triggers this and is itself dropped. Afterwards the count is 1
                // with seeds 1 and 3, which write the notice, and 0 with seed 2, which covers an
                // owner that writes none.
                if (pane.LineCount() > 1024) {
                    pane.Clear();
                    model.clear();
                    if (seed % 2) {
                        pane.AppendLine("Info: 1024 lines reached, cleared display log", Aqua);
                        model.push_back({"Info: 1024 lines reached, cleared display log", Aqua});
                    }
                }
            } else if (roll < 967) {
                pane.Clear();
                model.clear();
            } else {
                pane.Flush();
                // The full comparison walks all lines, so it runs after every eighth refresh. It
                // has to follow a Flush, because the document may lag behind the model until then.
                if (++checks % 8 == 0)
                    ExpectPaneHolds(pane, model, "seed " + std::to_string(seed) + " op " + std::to_string(op));
            }
            // The count must be right after each operation, refreshed or not, as the limit above
            // depends on it.
            ASSERT_EQ(pane.LineCount(), static_cast<int>(model.size())) << "seed " << seed << " op " << op;
        }
        pane.Flush();
        ExpectPaneHolds(pane, model, "seed " + std::to_string(seed) + " end");
    }
}

// An owner that never empties the pane: the gathered lines go into the
// document in bounded portions and none is lost.
TEST(TrafficPane, ManyLinesWithoutALimitAreAllKept)
{
    TrafficPane pane;
    std::vector<Line> model;
    // Three times the bound plus a remainder of 17, so the total is not a whole number of portions
    // and the end must not be forgotten.
    const int total = 3 * TrafficPane::MaxPendingLines + 17;
    for (int i = 0; i < total; ++i) {
        // Each text is its own index, so a lost, repeated or swapped line shows up at its
        // position. Colours run green, silver, silver, which mixes changes of colour with equal
        // neighbours.
        const Line l{QString::number(i), i % 3 ? Silver : Green};
        pane.AppendLine(l.Text, l.Colour);
        model.push_back(l);
    }
    pane.Flush();
    ExpectPaneHolds(pane, model, "no limit");
}

TEST(TrafficPane, QuietPaneShowsItsLinesWithoutAFlush)
{
    TrafficPane pane;
    // The wait below looks at the document's blocks, not LineCount, which would already say 3
    // before anything is rendered. It returns as soon as they appear; 10 s is just the bound.
    pane.AppendLine("first", Silver);
    pane.AppendLine("second", Green);
    pane.AppendLine("third", Red);
    // Nothing calls Flush: the refresh timer must put the lines in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.document()->blockCount() == 3; }, 10000));
    EXPECT_EQ(pane.document()->lastBlock().text(), QString("third"));
}

TEST(TrafficPane, KeepsTheNewestLineInView)
{
    QWidget top;
    // The parent is declared before the pane, so the pane is destroyed first and detaches itself.
    // The other way round, the parent would delete a child that lives on the stack.
    top.resize(260, 140);
    TrafficPane pane(&top);
    pane.setGeometry(0, 0, 260, 140);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    // cursorRect gives viewport coordinates, hence the comparison with the viewport's own
    // rectangle. The cursor is a separate one, so looking at the end does not move the pane's
    // cursor or scroll it.
    const auto lastLineVisible = [&] {
        QTextCursor end(pane.document());
        end.movePosition(QTextCursor::End);
        const QRect r = pane.cursorRect(end);
        return pane.viewport()->rect().contains(r);
    };
    // Later rounds start from a pane that was scrolled far down, emptied and refilled, so
    // following the newest line must survive an emptying.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Long lines wrap onto several rows each.
        for (int i = 0; i < 400; ++i)
            pane.AppendLine(QString("Item:%1 ").arg(i) + QString(90, u'$'), Silver);
        pane.Flush();
        QCoreApplication::processEvents();
        EXPECT_TRUE(lastLineVisible());
        EXPECT_EQ(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
        pane.Clear();
        pane.AppendLine("after emptying", Aqua);
        pane.Flush();
        QCoreApplication::processEvents();
        EXPECT_TRUE(lastLineVisible());
        // A single short line fits the view, so the bar must be back at 0; a position kept from
        // the 400 long lines would not be.
        EXPECT_EQ(pane.verticalScrollBar()->value(), 0);
    }
}

TEST(TrafficPane, LooksAndBehavesLikeATrafficPane)
{
    TrafficPane pane;
    EXPECT_EQ(pane.palette().color(QPalette::Active, QPalette::Base), QColor(Qt::black));
    // Black on black: a line is readable through the colour given to AppendLine, not through the
    // palette.
    EXPECT_EQ(pane.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(pane.font().pixelSize(), 11);
    EXPECT_TRUE(QFontInfo(pane.font()).fixedPitch()) << QFontInfo(pane.font()).family().toStdString();
    EXPECT_EQ(pane.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(pane.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(pane.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Tab must pass the pane by; this says nothing about focus by mouse click.
    EXPECT_FALSE(pane.focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(pane.isReadOnly());
    // A selection keeps its colour when the window is no longer the active one.
    EXPECT_EQ(pane.palette().color(QPalette::Inactive, QPalette::Highlight),
              pane.palette().color(QPalette::Active, QPalette::Highlight));
    // No undo history, also after emptyings.
    for (int i = 0; i < 3; ++i) {
        // Each round renders a line and then renders the emptying, so both kinds of document
        // change are covered before the history is checked.
        pane.AppendLine("x", Silver);
        pane.Flush();
        pane.Clear();
        pane.Flush();
        EXPECT_FALSE(pane.document()->isUndoRedoEnabled());
        EXPECT_EQ(pane.document()->availableUndoSteps(), 0);
    }
}

}   // namespace
