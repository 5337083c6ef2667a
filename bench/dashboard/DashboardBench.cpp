// The dashboard with twenty values of the data stream:
//   live [hours] [speed]   a simulated session of `hours` (default 1) fed
//                          `speed` times (default 60) faster than the wire
//                          at 8192 baud carries it: resident memory as it
//                          goes and the bound of the plots' samples; a
//                          pointer move over a plot posted from another
//                          thread every 10 ms, and the time from each post
//                          until the window had handled it
//   open [hours]           a trace of `hours` (default 1) of the stream
//                          written, then opened for play back: the time
//                          until the whole drive is drawn
//   big [megabytes]        the same for a trace that large (default 100)
//   lt1 [megabytes]        a trace that large (default 100) of the LT1
//                          stream A274 (233 values over messages 0, 1, 2
//                          and 6): open time, peak resident memory and
//                          1,000 Left presses at the end
// Without arguments both run.  Run it offscreen (QT_QPA_PLATFORM=offscreen)
// or under xvfb-run.
#include "../ProcStatus.h"
#include "DashWindow.h"
#include "Definition.h"
#include "Drive.h"
#include "Gui.h"
#include "Plot.h"
#include "engine_model.h"

#include <QApplication>
#include <QChart>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// The example profile's thirteen values and seven more from the same bytes,
// with no pause between exchanges (the feed keeps the pace).
std::string BenchProfile()
{
    std::ifstream in(EXAMPLE_PROFILE, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    text.replace(text.find("Wait=10"), 7, "Wait=0");
    return text + "RpmHalf=$01, 1-2, X/2, rpm\n"
                  "CoolantF=$01, 3, (X-40)*1.8+32, °F\n"
                  "IntakeF=$01, 4, (X-40)*1.8+32, °F\n"
                  "Boost=$01, 6, X-100, kPa\n"
                  "Load=$01, 5, X/2.55*0.8, %\n"
                  "Counter=$01, 0\n"
                  "O2Volts=$01, 9, X*0.004, V\n";
}

// One exchange on the wire at 8192 baud: a 5-byte request, a 67-byte reply
// of 10 bits a byte, the module's 2 ms turnaround and the profile's usual
// 10 ms wait.
constexpr double PeriodS = (5 + 67) * 10.0 / 8192 + 0.002 + 0.010;

// The data stream reply for the engine at `seconds`.
std::vector<uint8_t> StreamReply(double seconds, uint8_t counter)
{
    const auto data = ecmsim::dataStream(ecmsim::engineAt(seconds), counter, false);
    uint8_t frame[AldlBufSize] = {0xF4, 0x56 + 63, 0x01};
    std::copy(data.begin(), data.end(), frame + 3);
    const int32_t n = TAldl::AddChecksum(frame, 3 + 63);
    return {frame, frame + n};
}

// The LT1 stream's replies: the data stream's messages in turn, each of the
// length the profile states, their bytes moving as an engine's would.
constexpr uint8_t Lt1Messages[] = {0, 1, 2, 6};
constexpr std::size_t Lt1Lengths[] = {60, 46, 53, 38};

void Lt1Exchange(long long k, TAldl &link)
{
    const std::size_t which = static_cast<std::size_t>(k % 4);
    uint8_t request[5] = {0xF4, 0x57, 0x01, Lt1Messages[which]};
    TAldl::AddChecksum(request, 4);
    std::copy(std::begin(request), std::end(request), link.ReqBuf);
    link.ReqLen = 5;
    const std::size_t n = Lt1Lengths[which];
    uint8_t frame[AldlBufSize] = {0xF4, static_cast<uint8_t>(0x56 + n), 0x01};
    const auto cycle = static_cast<uint64_t>(k / 4);
    for (std::size_t i = 0; i < n; ++i) {
        // Slow bytes, fast bytes and flag bytes, each its own pace.
        uint64_t x = cycle * (i % 7 + 1) / (i % 5 + 1) + i * 37;
        x ^= x >> 3;
        frame[3 + i] = static_cast<uint8_t>(x);
    }
    link.ReplyLen = TAldl::AddChecksum(frame, static_cast<int32_t>(3 + n));
    std::copy(frame, frame + link.ReplyLen, link.ReplyBuf);
}

std::string StreamText(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- a module fed at `Speed` times the wire's pace ------------------------

struct TFeed {
    double Speed = 60;
    Clock::time_point Start;
    long long Exchanges = 0;
    std::vector<uint8_t> Pending;
    std::size_t At = 0;
    uint8_t Counter = 0;
    std::atomic<double> Simulated{0};
};
TFeed Feed;

int FakeInit(int, const char *) { return 0; }
int FakeDone() { return 0; }
int FakeTimeOut(int, int, int) { return 0; }
int FakeWrite(const unsigned char *buf, int count)
{
    const long long k = Feed.Exchanges++;
    std::this_thread::sleep_until(Feed.Start + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(k * PeriodS / Feed.Speed)));
    const double t = k * PeriodS;
    Feed.Simulated = t;
    Feed.At = 0;
    if (count >= 3 && buf[2] == 0x01)
        Feed.Pending = StreamReply(t, Feed.Counter++);
    else
        Feed.Pending.assign(buf, buf + count);   // mode 0: the request comes back
    return count;
}
int FakeRead(unsigned char *buf, int count)
{
    const auto n = static_cast<int>(std::min<std::size_t>(count, Feed.Pending.size() - Feed.At));
    std::copy_n(Feed.Pending.begin() + static_cast<std::ptrdiff_t>(Feed.At), n, buf);
    Feed.At += static_cast<std::size_t>(n);
    return n;
}
int FakeErrCode() { return 0; }
char *FakeErrText()
{
    static char none[] = "";
    return none;
}
int FakePortPath(int, char *, int) { return -1; }
const SerialApi FakeApi{FakeInit, FakeDone, FakeTimeOut, FakeRead, FakeWrite, FakeErrCode, FakeErrText, FakePortPath};

// ---- input events timed from their post to the end of their handling -----

class TTimedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        std::optional<Clock::time_point> posted;
        {
            const std::lock_guard lock(Lock);
            if (const auto it = Posted.find(event); it != Posted.end()) {
                posted = it->second;
                Posted.erase(it);
            }
        }
        const bool done = QApplication::notify(receiver, event);
        if (posted)
            Latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - *posted).count());
        return done;
    }
    void Post(QWidget *target, QEvent *event)
    {
        {
            const std::lock_guard lock(Lock);
            Posted[event] = Clock::now();
        }
        QCoreApplication::postEvent(target, event);
        ++Sent;
    }
    std::mutex Lock;
    std::unordered_map<QEvent *, Clock::time_point> Posted;
    std::vector<double> Latencies;   // ms; read after the poster has stopped
    std::atomic<int> Sent{0};
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double Mb(long kb) { return kb / 1024.0; }

int Live(TTimedApp &app, const QString &folder, double hours, double speed)
{
    const QString profile = folder + QStringLiteral("/bench.ald");
    std::ofstream(profile.toStdString()) << BenchProfile();
    std::ofstream((folder + QStringLiteral("/dashboard.ini")).toStdString()) << "[ALDL]\nEcho=N\n";

    Gui::Script script;
    TDashWindow w(folder + QStringLiteral("/dashboard.ini"));
    w.resize(1280, 860);
    w.show();
    if (!w.ChooseProfileFile(profile) || w.Values()->Size() != 20) {
        std::fputs("bench_dashboard: the profile did not load\n", stderr);
        return 1;
    }
    w.Plots->rbLast15->click();
    w.Api = &FakeApi;
    w.RunClock = [] { return Feed.Simulated.load(); };
    Feed.Speed = speed;
    Feed.Start = Clock::now();
    const long startKb = StatusKb("VmRSS");
    if (!w.Connect())
        return 1;

    // The pointer moves across the first plot, one move every 10 ms.  Its
    // device is made here: Qt parents it to the application.
    QPointingDevice::primaryPointingDevice();
    std::atomic<bool> posting{true};
    QWidget *target = w.Plots->Plots.front()->View->viewport();
    const int width = std::max(10, target->width());
    std::thread poster([&] {
        for (int i = 0; posting; ++i) {
            const QPointF at(10 + (i * 7) % (width - 10), target->height() / 2.0);
            app.Post(target, new QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    std::printf("live: 20 values, a simulated %.1f h fed %.0f times faster than 8192 baud\n", hours, speed);
    std::printf("  %10s %10s %10s\n", "simulated", "rows", "RSS MB");
    double nextReport = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const double t = Feed.Simulated.load();
        if (t >= nextReport) {
            std::printf("  %8.0f m %10zu %10.1f\n", t / 60, w.Live()->Board().Rows(), Mb(StatusKb("VmRSS")));
            std::fflush(stdout);
            nextReport += 600;
        }
        if (t >= hours * 3600)
            w.Stop();
    });
    QObject::connect(&w, &TDashWindow::RunEnded, &app, &QCoreApplication::quit);
    watch.start(200);
    app.exec();
    posting = false;
    poster.join();
    QCoreApplication::processEvents();

    const double real = std::chrono::duration<double>(Clock::now() - Feed.Start).count();
    const std::size_t rows = w.Live()->Board().Rows();
    std::printf("  %zu rows in %.1f s (%.0f a second), %d failed exchanges\n", rows, real, rows / real,
                w.Runner().Failures());
    std::printf("  input events: %zu of %d handled; post to end of handling p50 %.2f ms, p99 %.2f ms, worst %.2f ms\n",
                app.Latencies.size(), app.Sent.load(), Percentile(app.Latencies, 0.5),
                Percentile(app.Latencies, 0.99), Percentile(app.Latencies, 1.0));
    const std::size_t bound = 20 * TSeries::BoundBytes(TSeries::DefaultExact, TSeries::DefaultBuckets);
    std::printf("  plots' samples: at most %zu exact and %zu buckets a value, %.1f MB for 20 values\n",
                TSeries::DefaultExact, TSeries::DefaultBuckets, bound / 1048576.0);
    std::printf("  resident: %.1f MB at Connect, %.1f MB at the end, peak %.1f MB\n", Mb(startKb),
                Mb(StatusKb("VmRSS")), Mb(StatusKb("VmHWM")));
    return script.Boxes.empty() ? 0 : 1;
}

// `hours` of drive, or (megabytes > 0) as many exchanges as make a trace
// that large; then stepping back from the end.  `lt1`: of the LT1 stream.
int Open(const QString &folder, double hours, double megabytes = 0, bool lt1 = false)
{
    const QString profile = folder + QStringLiteral("/bench.ald");
    std::ofstream(profile.toStdString()) << (lt1 ? StreamText(STREAM_A274) : BenchProfile());
    const std::string trace = (folder + QStringLiteral("/drive.alt")).toStdString();
    auto exchanges = static_cast<long long>(hours * 3600 / PeriodS);
    if (megabytes > 0)
        exchanges = LLONG_MAX;
    {
        TAldl link;
        link.Radix = 16;
        if (!link.OpenLog(trace))
            return 1;
        const uint8_t request[] = {0xF4, 0x57, 0x01, 0x00, 0xB4};
        std::copy(std::begin(request), std::end(request), link.ReqBuf);
        link.ReqLen = 5;
        for (long long k = 0; k < exchanges; ++k) {
            if (lt1) {
                Lt1Exchange(k, link);
            } else {
                const std::vector<uint8_t> reply = StreamReply(k * PeriodS, static_cast<uint8_t>(k));
                std::copy(reply.begin(), reply.end(), link.ReplyBuf);
                link.ReplyLen = static_cast<int32_t>(reply.size());
            }
            link.LogExchange();
            if (megabytes > 0 && k % 10000 == 9999 &&
                std::filesystem::file_size(trace) >= megabytes * 1048576) {
                exchanges = k + 1;
                hours = exchanges * PeriodS / 3600;
            }
        }
        link.CloseLog();
    }
    const double mb = std::ifstream(trace, std::ios::ate | std::ios::binary).tellg() / 1048576.0;

    Gui::Script script;
    TDashWindow w(folder + QStringLiteral("/dashboard.ini"));
    w.resize(1280, 860);
    w.show();
    if (!w.ChooseProfileFile(profile))
        return 1;
    if (lt1)
        std::printf("lt1: the stream A274, %zu values\n", w.Values()->Size());
    QCoreApplication::processEvents();
    const long beforeKb = StatusKb("VmRSS");
    const auto t0 = Clock::now();
    if (!w.OpenLog(QString::fromStdString(trace)))
        return 1;
    w.grab();   // laid out and painted: the whole drive on screen
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("open: a trace of %.1f h (%lld exchanges, %.1f MB) read, decoded and drawn whole in %.3f s "
                "(%zu replies; resident %.1f MB more)\n",
                hours, exchanges, mb, seconds, w.Played()->Rows().size(), Mb(StatusKb("VmRSS") - beforeKb));
    std::printf("  resident now %.1f MB, peak %.1f MB; the whole-drive plot drawn with %lld points a value "
                "(plot area %d pixels wide)\n",
                Mb(StatusKb("VmRSS")), Mb(StatusKb("VmHWM")),
                static_cast<long long>(w.Plots->Plots.empty() || w.Plots->Plots[0]->Shown().empty()
                                           ? 0
                                           : w.Plots->Plots[0]->DrawnPoints(w.Plots->Plots[0]->Shown()[0]).size()),
                w.Plots->Plots.empty() ? 0 : static_cast<int>(w.Plots->Plots[0]->Chart->plotArea().width()));
    const auto key = [&](Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &press);
    };
    auto t1 = Clock::now();
    key(Qt::Key_End);
    std::printf("  End: %.3f s\n", std::chrono::duration<double>(Clock::now() - t1).count());
    t1 = Clock::now();
    key(Qt::Key_Left);
    std::printf("  the first Left at the end: %.3f s\n", std::chrono::duration<double>(Clock::now() - t1).count());
    t1 = Clock::now();
    for (int k = 0; k < 1000; ++k)
        key(Qt::Key_Left);
    std::printf("  1000 Left presses more: %.3f s in all\n", std::chrono::duration<double>(Clock::now() - t1).count());
    t1 = Clock::now();
    for (int k = 0; k < 1000; ++k)
        key(Qt::Key_Right);
    std::printf("  1000 Right presses: %.3f s in all (resident %.1f MB)\n",
                std::chrono::duration<double>(Clock::now() - t1).count(), Mb(StatusKb("VmRSS")));
    // The drive alone, without the window's views: what reading it costs.
    t1 = Clock::now();
    const TDrive alone(trace, *w.Values(), *w.Codes(), TFraming{0xF4, 0x56},
                       ReadReplyLengths(LoadProfileFile(profile.toStdString()).Ini()));
    std::printf("  the drive read again alone (no window): %.3f s, %zu rows\n",
                std::chrono::duration<double>(Clock::now() - t1).count(), alone.Rows().size());
    return script.Boxes.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    TTimedApp app(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "";
    QTemporaryDir folder;
    int status = 0;
    if (what.empty() || what == "live")
        status |= Live(app, folder.path(), argc > 2 && !what.empty() ? std::atof(argv[2]) : 1,
                       argc > 3 ? std::atof(argv[3]) : 60);
    if (what.empty() || what == "open")
        status |= Open(folder.path(), argc > 2 && !what.empty() ? std::atof(argv[2]) : 1);
    if (what == "big")
        status |= Open(folder.path(), 0, argc > 2 ? std::atof(argv[2]) : 100);
    if (what == "lt1")
        status |= Open(folder.path(), 0, argc > 2 ? std::atof(argv[2]) : 100, true);
    if (!what.empty() && what != "live" && what != "open" && what != "big" && what != "lt1") {
        std::fputs("usage: bench_dashboard [live [hours] [speed] | open [hours] | big [megabytes] | lt1 [megabytes]]\n",
                   stderr);
        return 2;
    }
    return status;
}
