// --watch on a Windows console: the grid the layout makes is what the
// console's screen shows, cell for cell, with a changed byte standing out;
// keys come back one by one.  (That the console's own screen comes back
// afterwards cannot be seen under Wine, whose console on a terminal keeps
// one screen whatever buffer is active.)
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "watch_layout.h"
#include "watch_screen.h"

namespace {

using brivano_run::Mark;
using brivano_run::WatchFrame;
using brivano_run::WatchModel;
using brivano_run::WatchScreen;

// The console the test runs in (under Wine: a terminal's, so the test is
// started in a pseudo-terminal), as the program has one in a console window.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        in = GetStdHandle(STD_INPUT_HANDLE);
        out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        ASSERT_TRUE(GetConsoleMode(in, &mode) && GetConsoleMode(out, &mode)) << "not started in a console";
    }

    // Row `row` of the screen buffer shown now, `cols` cells.
    static std::wstring ShownRow(int row, int cols)
    {
        HANDLE shown = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        std::wstring text(static_cast<std::size_t>(cols), L'\0');
        DWORD got = 0;
        ReadConsoleOutputCharacterW(shown, text.data(), static_cast<DWORD>(cols), COORD {0, static_cast<SHORT>(row)},
                                    &got);
        CloseHandle(shown);
        text.resize(got);
        return text;
    }

    static WORD ShownAttribute(int row, int col)
    {
        HANDLE shown = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        WORD attribute = 0;
        DWORD got = 0;
        ReadConsoleOutputAttribute(shown, &attribute, 1, COORD {static_cast<SHORT>(col), static_cast<SHORT>(row)},
                                   &got);
        CloseHandle(shown);
        return attribute;
    }

    HANDLE in = INVALID_HANDLE_VALUE, out = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleTest, DrawsTheLayoutsGridAndReadsKeys)
{
    {
        WatchScreen screen;
        WatchModel model;
        model.title = "brivano-run  macro Data_Stream";
        const std::uint8_t first[] = {0x10, 0x20, 0x30};
        const std::uint8_t second[] = {0x10, 0x21, 0x30};
        model.reply(first, 3);
        model.reply(second, 3);
        model.exchanges = 2;
        const WatchFrame frame = brivano_run::renderWatch(model, screen.rows(), screen.cols());
        screen.draw(frame);

        ASSERT_GT(frame.lines.size(), 2u);
        for (std::size_t r = 0; r < frame.lines.size(); ++r) {
            std::wstring want(frame.lines[r].begin(), frame.lines[r].end());   // the grid is ASCII
            want.resize(static_cast<std::size_t>(screen.cols()), L' ');
            EXPECT_EQ(ShownRow(static_cast<int>(r), screen.cols()), want) << "row " << r;
        }
        bool changedShown = false;
        for (const brivano_run::Span &s : frame.spans)
            if (s.mark == Mark::Changed)
                changedShown = ShownAttribute(s.row, s.col) & BACKGROUND_RED;
        EXPECT_TRUE(changedShown) << "the changed byte does not stand out";

        INPUT_RECORD key {};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.bKeyDown = TRUE;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.uChar.UnicodeChar = L'q';
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(in, &key, 1, &written));
        EXPECT_EQ(screen.key(1000), 'q');
        EXPECT_EQ(screen.key(0), -1);
    }
}

} // namespace
