#include "watch_screen.h"

#include "signals.h"

#include <curses.h>

#include <clocale>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace brivano_run {

struct WatchScreen::Impl {
    SCREEN *screen = nullptr;
    termios saved{};
    std::string leave;   // what a second signal writes to give the screen back
};

namespace {

std::string capability(const char *name)
{
    char *s = tigetstr(const_cast<char *>(name));
    return (s && s != reinterpret_cast<char *>(-1)) ? std::string(s) : std::string();
}

attr_t attributeOf(Mark m)
{
    switch (m) {
    case Mark::Title:
        return A_BOLD;
    case Mark::Heading:
        return A_DIM;
    case Mark::Changed:
        return A_REVERSE | A_BOLD | COLOR_PAIR(1);
    case Mark::Status:
        return A_REVERSE;
    case Mark::Error:
        return A_REVERSE | A_BOLD | COLOR_PAIR(2);
    }
    return A_NORMAL;
}

}  // namespace

WatchScreen::WatchScreen() : d(std::make_unique<Impl>())
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw std::runtime_error("--watch needs a terminal on standard input and output");
    ::tcgetattr(STDIN_FILENO, &d->saved);
    // The terminal's character set, so that UTF-8 units and block characters
    // draw as characters; only LC_CTYPE, numbers keep their decimal point.
    std::setlocale(LC_CTYPE, "");
    std::fflush(stdout);
    d->screen = newterm(nullptr, stdout, stdin);
    if (!d->screen)
        throw std::runtime_error("--watch cannot use this terminal (TERM)");
    set_term(d->screen);
    d->leave = capability("sgr0") + capability("cnorm") + capability("rmcup") + "\r\n";
    signals::setTerminalRestore(&d->saved, d->leave.c_str());
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    curs_set(0);
    if (has_colors()) {
        start_color();
        use_default_colors();
        init_pair(1, COLOR_YELLOW, -1);
        init_pair(2, COLOR_RED, -1);
    }
}

WatchScreen::~WatchScreen()
{
    signals::setTerminalRestore(nullptr, nullptr);
    if (d->screen) {
        endwin();
        delscreen(d->screen);
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &d->saved);
}

int WatchScreen::rows() const { return LINES; }

int WatchScreen::cols() const { return COLS; }

void WatchScreen::draw(const WatchFrame &frame)
{
    erase();
    for (std::size_t r = 0; r < frame.lines.size() && static_cast<int>(r) < LINES; ++r)
        mvaddstr(static_cast<int>(r), 0, frame.lines[r].c_str());   // cut to the width already
    for (const Span &s : frame.spans)
        if (s.row < LINES)
            mvchgat(s.row, s.col, s.length, attributeOf(s.mark), PAIR_NUMBER(attributeOf(s.mark)), nullptr);
    refresh();
}

int WatchScreen::key(int timeoutMs)
{
    timeout(timeoutMs);
    const int k = getch();
    if (k == ERR)
        return -1;
    return k == KEY_RESIZE ? KeyResize : k;
}

}  // namespace brivano_run
