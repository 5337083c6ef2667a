// The terminal side of --watch: curses takes the screen, draws frames and
// reads keys; the terminal is given back on every way out (the destructor,
// or a second signal through the saved modes).
#pragma once

#include "watch_layout.h"

#include <functional>
#include <memory>

namespace brivano_run {

// Keys that must act even while the run waits in a serial read (quit,
// skip): called on a thread of the screen's own with each key typed (not
// those inside a function key's sequence); true when it has acted on the
// key, which key() then does not return.  Must be safe to call from that
// thread (flags, a write to a pipe).
using KeysAtOnce = std::function<bool(int key)>;

class WatchScreen {
public:
    // Takes the terminal (standard input and output); throws std::runtime_error
    // when it cannot.
    explicit WatchScreen(KeysAtOnce atOnce = {});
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
