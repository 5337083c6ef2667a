/*
 * Plays the serial line in memory: the functions in the api table answer from one global state and
 * record there what they were asked. The Queue functions append to two parallel lists, incoming
 * and arrivals, and reads, purges and drains take from their front in step. A test calls Reset
 * first, because the state outlives a test, then queues its bytes, hands Api() to the code under
 * test and inspects S() afterwards.
 */
#include "FakeSerial.h"

#include "serlink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fakeserial {

namespace {
State state;
char textBuf[512];

int Init(int port, const char *mode)
{
    state.calls.push_back("scInit " + std::to_string(port) + " " + mode);
    state.initPort = port;
    state.initMode = mode;
    if (state.initResult < 0)
        return -1;
    state.open = true;
    return 0;
}

int Done()
{
    state.calls.push_back("scDone");
    if (!state.open)
        return -1;
    state.open = false;
    return 0;
}

int TimeOut(int a, int b, int c)
{
    state.calls.push_back("scTimeOut " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    return state.timeoutResult < 0 ? -1 : 0;
}

// Both lists must shrink together, or later chunks would carry the wrong arrival kind. Call it
// with a chunk present: erasing from an empty vector is undefined.
void PopFront()
{
    state.incoming.erase(state.incoming.begin());
    state.arrivals.erase(state.arrivals.begin());
}

int Read(unsigned char *buf, int count)
{
    state.readSizes.push_back(count);
    if (state.failReadNumber > 0 && static_cast<int>(state.readSizes.size()) == state.failReadNumber)
        return -1;
    // Chunks queued without bytes are skipped, so they do not act as a time-out; a Silence chunk
    // is empty too and is told apart by its kind.
    while (!state.incoming.empty() && state.incoming.front().empty() &&
           state.arrivals.front() != State::Arrival::Silence)
        PopFront();
    if (state.incoming.empty() || count <= 0)
        return 0;
    if (state.arrivals.front() == State::Arrival::Silence) {
        PopFront();
        return 0;
    }
    auto &chunk = state.incoming.front();
    // With 6 bytes in the chunk and 4 asked for, this read gives 4 and the next gives at most the
    // 2 left, now marked Trailing so that a drain can drop them.
    const int n = std::min<int>(count, static_cast<int>(chunk.size()));
    std::memcpy(buf, chunk.data(), static_cast<std::size_t>(n));
    chunk.erase(chunk.begin(), chunk.begin() + n);
    if (chunk.empty())
        PopFront();
    else
        state.arrivals.front() = State::Arrival::Trailing;
    return n;
}

// Throws away the leading chunks that arrived as `kind`.
int DropLeading(State::Arrival kind)
{
    int dropped = 0;
    // Stops at the first chunk of another kind, so waiting bytes queued behind an answer survive a
    // purge.
    while (!state.incoming.empty() && state.arrivals.front() == kind) {
        dropped += static_cast<int>(state.incoming.front().size());
        PopFront();
    }
    return dropped;
}

int Purge()
{
    state.lineCalls.push_back("scPurge");
    DropLeading(State::Arrival::Waiting);
    return state.open ? 0 : -1;
}

int Drain(int gap, int limit)
{
    state.lineCalls.push_back("scDrain " + std::to_string(gap) + " " + std::to_string(limit));
    return DropLeading(State::Arrival::Trailing);
}

int Write(const unsigned char *buf, int count)
{
    // A write does not release the queued answers: Read hands them out whether or not anything was
    // written.
    if (state.writeResult < 0)
        return -1;
    state.written.insert(state.written.end(), buf, buf + count);
    return count;
}

int ErrCode() { return state.errCode; }

char *ErrText()
{
    std::snprintf(textBuf, sizeof textBuf, "%s", state.errText.c_str());
    return textBuf;
}

int PortPath(int port, char *buf, int size)
{
    const auto scripted = state.portPaths.find(port);
    if (scripted == state.portPaths.end())
        return scPortPath(port, buf, size);
    const std::string &path = scripted->second;
    // The size must leave room for the closing zero: a path of 12 characters needs 13.
    if (!buf || size <= 0 || path.size() >= static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buf, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}

// The order is that of the SerialApi members. Done, ErrCode and Purge have the same signature, so
// swapping them would still compile.
const SerialApi api{Init, Done, TimeOut, Read, Write, ErrCode, ErrText, PortPath, Purge, Drain};
} // namespace

State &S() { return state; }
void Reset() { state = State{}; }
void Queue(const std::vector<uint8_t> &bytes)
{
    state.incoming.push_back(bytes);
    state.arrivals.push_back(State::Arrival::AfterWrite);
}
void QueueWaiting(const std::vector<uint8_t> &bytes)
{
    state.incoming.push_back(bytes);
    state.arrivals.push_back(State::Arrival::Waiting);
}
void QueueSilence()
{
    state.incoming.emplace_back();
    state.arrivals.push_back(State::Arrival::Silence);
}
void QueueTrailing(const std::vector<uint8_t> &bytes)
{
    state.incoming.push_back(bytes);
    state.arrivals.push_back(State::Arrival::Trailing);
}
const SerialApi &Api() { return api; }

} // namespace fakeserial
