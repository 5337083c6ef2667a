// The Windows console side of --watch: a screen buffer of its own (the
// console's text comes back afterwards), frames written cell by cell, keys
// and size changes read as console input.  The same layout as the curses
// side (watch_layout.*); Ctrl+C still reaches the run as a stop.
#include "watch_screen.h"

#include "signals.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brivano_run {

struct WatchScreen::Impl {
    // Console input is read by a thread of its own, which acts on the urgent
    // keys at once (even while the run waits in a read) and queues the rest.
    KeysAtOnce atOnce;
    std::mutex lock;
    std::condition_variable queued;
    std::deque<int> keys;
    HANDLE end = nullptr;   // set to end the thread
    std::thread reader;

    void readKeys()
    {
        const HANDLE waitFor[2] = {end, in};
        for (;;) {
            if (WaitForMultipleObjects(2, waitFor, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
                return;
            INPUT_RECORD record {};
            DWORD got = 0;
            if (!ReadConsoleInputW(in, &record, 1, &got))
                return;
            int key = -1;
            if (got == 1 && record.EventType == WINDOW_BUFFER_SIZE_EVENT)
                key = KeyResize;
            else if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
                     record.Event.KeyEvent.uChar.UnicodeChar != 0)
                key = record.Event.KeyEvent.uChar.UnicodeChar;
            if (key == -1 || (key != KeyResize && atOnce && atOnce(key)))
                continue;
            {
                const std::lock_guard<std::mutex> hold(lock);
                if (keys.size() < 256)
                    keys.push_back(key);
            }
            queued.notify_one();
        }
    }

    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE shown = INVALID_HANDLE_VALUE;   // the original screen buffer
    HANDLE screen = INVALID_HANDLE_VALUE;  // ours
    DWORD savedMode = 0;
    int rows = 25, cols = 80;

    void measure()
    {
        CONSOLE_SCREEN_BUFFER_INFO info {};
        if (GetConsoleScreenBufferInfo(screen, &info)) {
            rows = info.srWindow.Bottom - info.srWindow.Top + 1;
            cols = info.srWindow.Right - info.srWindow.Left + 1;
        }
    }
};

namespace {

constexpr WORD kWhite = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr WORD kOnWhite = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE;

WORD attributeOf(Mark m)
{
    switch (m) {
    case Mark::Title:
        return kWhite | FOREGROUND_INTENSITY;
    case Mark::Heading:
        return FOREGROUND_INTENSITY;   // grey
    case Mark::Changed:
        return BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_INTENSITY;   // black on yellow
    case Mark::Status:
        return kOnWhite;
    case Mark::Error:
        return kWhite | FOREGROUND_INTENSITY | BACKGROUND_RED | BACKGROUND_INTENSITY;
    }
    return kWhite;
}

// The code points of a UTF-8 line, one cell each (characters outside the
// basic plane, which a cell cannot hold, as '?').
std::vector<wchar_t> cells(const std::string &line)
{
    std::vector<wchar_t> out;
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        const int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        unsigned cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < line.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        out.push_back(cp > 0xFFFF ? L'?' : static_cast<wchar_t>(cp));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

WatchScreen::WatchScreen(KeysAtOnce atOnce) : d(std::make_unique<Impl>())
{
    d->atOnce = std::move(atOnce);
    d->in = GetStdHandle(STD_INPUT_HANDLE);
    d->shown = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD outMode = 0;
    if (!GetConsoleMode(d->in, &d->savedMode) || !GetConsoleMode(d->shown, &outMode))
        throw std::runtime_error("--watch needs a console on standard input and output");
    d->screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (d->screen == INVALID_HANDLE_VALUE)
        throw std::runtime_error("--watch cannot use this console");
    // The buffer as large as the window, so that nothing scrolls.
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (GetConsoleScreenBufferInfo(d->shown, &info)) {
        const SHORT w = info.srWindow.Right - info.srWindow.Left + 1, h = info.srWindow.Bottom - info.srWindow.Top + 1;
        SetConsoleScreenBufferSize(d->screen, COORD {w, h});
    }
    SetConsoleActiveScreenBuffer(d->screen);
    CONSOLE_CURSOR_INFO cursor {1, FALSE};
    SetConsoleCursorInfo(d->screen, &cursor);
    // Keys one by one, size changes as events; Ctrl+C stays a console event.
    SetConsoleMode(d->in, ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT);
    signals::setTerminalRestore(&d->savedMode, "");
    d->measure();
    d->end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (d->end)
        d->reader = std::thread(&Impl::readKeys, d.get());
}

WatchScreen::~WatchScreen()
{
    signals::setTerminalRestore(nullptr, nullptr);
    if (d->reader.joinable()) {
        SetEvent(d->end);
        d->reader.join();
    }
    if (d->end)
        CloseHandle(d->end);
    SetConsoleActiveScreenBuffer(d->shown);
    CloseHandle(d->screen);
    SetConsoleMode(d->in, d->savedMode);
}

int WatchScreen::rows() const { return d->rows; }

int WatchScreen::cols() const { return d->cols; }

void WatchScreen::draw(const WatchFrame &frame)
{
    d->measure();
    const int rows = d->rows, cols = d->cols;
    std::vector<CHAR_INFO> grid(static_cast<std::size_t>(rows) * cols);
    for (CHAR_INFO &c : grid) {
        c.Char.UnicodeChar = L' ';
        c.Attributes = kWhite;
    }
    for (int r = 0; r < rows && r < static_cast<int>(frame.lines.size()); ++r) {
        const std::vector<wchar_t> line = cells(frame.lines[static_cast<std::size_t>(r)]);
        for (int c = 0; c < cols && c < static_cast<int>(line.size()); ++c)
            grid[static_cast<std::size_t>(r) * cols + c].Char.UnicodeChar = line[static_cast<std::size_t>(c)];
    }
    for (const Span &s : frame.spans)
        for (int c = s.col; c < s.col + s.length && c < cols && s.row < rows; ++c)
            grid[static_cast<std::size_t>(s.row) * cols + c].Attributes = attributeOf(s.mark);
    SMALL_RECT area {0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    WriteConsoleOutputW(d->screen, grid.data(), COORD {static_cast<SHORT>(cols), static_cast<SHORT>(rows)},
                        COORD {0, 0}, &area);
}

int WatchScreen::key(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(d->lock);
    if (!d->queued.wait_for(hold, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                            [this] { return !d->keys.empty(); }))
        return -1;
    const int k = d->keys.front();
    d->keys.pop_front();
    return k;
}

}  // namespace brivano_run
