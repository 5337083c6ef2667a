// What the tiles show, from decoded rows: a value's last number, or "--"
// when the last reply that carried it gave none; lowest and highest.  The
// range of a value's formula for its axis.
#include "Board.h"

#include <gtest/gtest.h>

namespace {

TValues Compile(const Lines &lines)
{
    TValues v;
    v.Compile(lines);
    return v;
}

TEST(Board, NoNumberShowsUntilTheNextNumberAndOtherRepliesLeaveTheValueAlone)
{
    // Rpm from mode 1; a formula that gives no number above 200; and a value of mode 2.
    TRowDecoder decoder(Compile({"Rpm=$01, 0", "Odd=$01, 1, \"X>200 ? 0/0 : X\"", "Block=$02, 0"}));
    TBoard board(decoder.Values().Size());
    TDecodedRow row;
    const auto add = [&](double at, uint8_t mode, std::vector<uint8_t> data) {
        ASSERT_TRUE(decoder.Decode(at, mode, std::nullopt, data, row));
        board.Add(row);
    };
    add(1, 1, {10, 5});
    add(2, 1, {30, 250});   // Odd: no number
    EXPECT_EQ(board.Tiles()[0].Last(), 30);
    EXPECT_FALSE(board.Tiles()[1].Current());
    EXPECT_EQ(board.Tiles()[1].Last(), 5) << "the last number is kept for lowest and highest";
    add(3, 2, {7});         // mode 2 carries neither Rpm nor Odd
    EXPECT_FALSE(board.Tiles()[1].Current());
    EXPECT_EQ(board.Tiles()[0].Last(), 30);
    EXPECT_EQ(board.Tiles()[2].Last(), 7);
    add(4, 1, {20, 6});
    EXPECT_TRUE(board.Tiles()[1].Current());
    EXPECT_EQ(board.Tiles()[0].Lowest(), 10);
    EXPECT_EQ(board.Tiles()[0].Highest(), 30);
    EXPECT_EQ(board.Rows(), 4u);
    EXPECT_EQ(board.LastAt(), 4);

    // A reply too short for a value does not carry it either.
    add(5, 1, {40});
    EXPECT_TRUE(board.Tiles()[1].Current());
    EXPECT_EQ(board.Tiles()[0].Last(), 40);

    board.Reset();
    EXPECT_FALSE(board.Tiles()[0].Seen());
    EXPECT_EQ(board.Rows(), 0u);
}

TEST(Board, FormulaRangeOverEveryRawNumber)
{
    const TValues v = Compile({"Coolant=$01, 3, X-40", "Battery=$01, 7, X/10", "Rpm=$01, 1-2", "On=$01, 13.0",
                               "Inverse=$01, 4, 1/X", "Never=$01, 5, X*0/0", "Dip=$01, 6, (X-100)^2"});
    const struct {
        const char *Name;
        std::optional<std::pair<double, double>> Range;
    } cases[] = {
        {"Coolant", std::pair(-40.0, 215.0)}, {"Battery", std::pair(0.0, 25.5)},
        {"Rpm", std::pair(0.0, 65535.0)},     {"On", std::pair(0.0, 1.0)},
        {"Inverse", std::pair(1.0 / 255, 1.0)}, {"Never", std::nullopt},
        {"Dip", std::pair(0.0, 155.0 * 155.0)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(FormulaRange(v, i), cases[i].Range) << cases[i].Name;
}

} // namespace
