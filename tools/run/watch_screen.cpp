#include "watch_screen.h"

#include "signals.h"

#include <curses.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace brivano_run {

struct WatchScreen::Impl {
    SCREEN *screen = nullptr;
    termios saved{};
    std::string leave;   // what a second signal writes to give the screen back
    // Keys are read from the terminal by a thread of their own, which acts on
    // the urgent ones at once and hands the rest to curses through a pipe.
    KeysAtOnce atOnce;
    int feed[2] = {-1, -1};
    int wake[2] = {-1, -1};
    FILE *input = nullptr;   // curses' end of the feed
    std::thread keys;

    void readKeys();
    ~Impl();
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

// Where a byte typed stands: a plain key, or inside the escape sequence of a
// function key, an arrow or Alt and a key (whose letters are no commands).
enum class InKey { Plain, Escape, Csi, Ss3 };

InKey after(InKey state, unsigned char c)
{
    switch (state) {
    case InKey::Plain:
        return c == 0x1B ? InKey::Escape : InKey::Plain;
    case InKey::Escape:
        return c == '[' ? InKey::Csi : c == 'O' ? InKey::Ss3 : InKey::Plain;
    case InKey::Csi:
        return c >= 0x40 && c <= 0x7E ? InKey::Plain : InKey::Csi;   // up to its final byte
    case InKey::Ss3:
        return InKey::Plain;
    }
    return InKey::Plain;
}

// A lone Escape key: no more bytes of a sequence within this time.
constexpr int EscapeWaitMs = 50;

}  // namespace

void WatchScreen::Impl::readKeys()
{
    InKey state = InKey::Plain;
    for (;;) {
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const int ready = ::poll(p, 2, state == InKey::Plain ? -1 : EscapeWaitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || p[1].revents != 0)
            return;
        if (ready == 0) {
            state = InKey::Plain;
            continue;
        }
        unsigned char bytes[256];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;   // the terminal has gone: its hang-up stops the run
        unsigned char handed[sizeof bytes];
        std::size_t count = 0;
        for (ssize_t i = 0; i < n; ++i) {
            const bool plain = state == InKey::Plain && bytes[i] != 0x1B;
            state = after(state, bytes[i]);
            if (!(plain && atOnce && atOnce(bytes[i])))
                handed[count++] = bytes[i];
        }
        // More keys than curses takes before the run looks again are dropped, not waited for.
        if (count > 0)
            (void)!::write(feed[1], handed, count);
    }
}

WatchScreen::Impl::~Impl()
{
    if (keys.joinable()) {
        (void)!::write(wake[1], "e", 1);
        keys.join();
    }
    if (input)
        std::fclose(input);   // feed[0]
    else if (feed[0] >= 0)
        ::close(feed[0]);
    for (int fd : {feed[1], wake[0], wake[1]})
        if (fd >= 0)
            ::close(fd);
}

WatchScreen::WatchScreen(KeysAtOnce atOnce) : d(std::make_unique<Impl>())
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw std::runtime_error("--watch needs a terminal on standard input and output");
    ::tcgetattr(STDIN_FILENO, &d->saved);
    d->atOnce = std::move(atOnce);
    if (::pipe2(d->feed, O_CLOEXEC) != 0 || ::pipe2(d->wake, O_CLOEXEC) != 0 ||
        ::fcntl(d->feed[1], F_SETFL, O_NONBLOCK) != 0 || !(d->input = ::fdopen(d->feed[0], "r")))
        throw std::runtime_error(std::string("--watch cannot read keys: ") + std::strerror(errno));
    // The terminal's character set, so that UTF-8 units and block characters
    // draw as characters; only LC_CTYPE, numbers keep their decimal point.
    std::setlocale(LC_CTYPE, "");
    std::fflush(stdout);
    // The terminal's modes are set through the output, which is the same terminal.
    d->screen = newterm(nullptr, stdout, d->input);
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
    // The thread takes no signal: the handlers interrupt the run's own waits.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        d->keys = std::thread(&Impl::readKeys, d.get());
    } catch (const std::system_error &) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        signals::setTerminalRestore(nullptr, nullptr);
        endwin();
        delscreen(d->screen);
        d->screen = nullptr;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &d->saved);
        throw std::runtime_error("--watch cannot read keys");
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

WatchScreen::~WatchScreen()
{
    signals::setTerminalRestore(nullptr, nullptr);
    if (d->keys.joinable()) {
        (void)!::write(d->wake[1], "e", 1);
        d->keys.join();
    }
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
