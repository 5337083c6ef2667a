// The terminal side of --watch: curses takes the screen, draws frames and
// reads keys; the terminal is given back on every way out (the destructor,
// or a second signal through the saved modes).
#pragma once

#include "watch_layout.h"

#include <memory>

namespace brivano_run {

class WatchScreen {
public:
    // Takes the terminal (standard input and output); throws std::runtime_error
    // when it cannot.
    WatchScreen();
    ~WatchScreen();
    WatchScreen(const WatchScreen &) = delete;
    WatchScreen &operator=(const WatchScreen &) = delete;

    int rows() const;
    int cols() const;
    void draw(const WatchFrame &frame);
    // The next key, or -1 when none comes within `timeoutMs` (0: do not wait).
    // A resize is reported as KeyResize.
    int key(int timeoutMs);

    static constexpr int KeyResize = 0x7FFF;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace brivano_run
