/*
 * Checks the simulator's command line by passing arguments to parseOptions() and looking at the
 * Options it returns or the UsageError it throws. Accepted lines are table rows with a predicate
 * on the resulting fields; refused ones are rows with a piece of text the error message must
 * contain. Each row is parsed from scratch, so no setting carries over to the next. The defaults,
 * the help text and the time of a byte on the wire have tests of their own.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ecmsim;

namespace {

// The arguments start with the first option, without a program name. A UsageError passes through
// to the caller.
Options parse(std::vector<const char*> args)
{
    return parseOptions(args);
}

}  // namespace

TEST(Options, DefaultsPlayAnF4ModuleAt8192Baud)
{
    const Options o = parse({});
    EXPECT_EQ(o.id, 0xF4);
    EXPECT_EQ(o.base, 0x56);
    EXPECT_EQ(o.baud, 8192u);
    EXPECT_EQ(o.turnaroundMs, 2);
    EXPECT_EQ(o.chatterMs, 0);
    EXPECT_TRUE(o.echo);
    EXPECT_FALSE(o.flood);
    EXPECT_EQ(o.streamName, "");
    EXPECT_EQ(o.replayPath, "");
    // Port 0 is what remains when no port is given; an explicit "--port 0" is refused further
    // down.
    EXPECT_EQ(o.port, 0);
    EXPECT_TRUE(o.faults.empty());
}

TEST(Options, EachOptionLandsInItsField)
{
    struct Case {
        std::vector<const char*> args;
        std::function<bool(const Options&)> check;
    };
    // A value may follow as the next argument or after an equals sign, and the rows mix both. "$"
    // and "0x" mark hexadecimal, while bare digits are decimal, so 85 is $55. The fractions
    // compare exactly with == because 0.5 and 1.5 have exact binary forms.
    const Case cases[] = {
        {{"--id", "$E4"}, [](auto& o) { return o.id == 0xE4; }},
        {{"--id=0x10"}, [](auto& o) { return o.id == 0x10; }},
        {{"--reply-id", "$E4"}, [](auto& o) { return o.replyId == 0xE4 && o.id == 0xF4; }},
        {{"--hybrid"}, [](auto& o) { return o.hybrid; }},
        {{"--base", "85"}, [](auto& o) { return o.base == 85; }},
        {{"--image", "a.bin", "--dump-image", "b.bin"},
         [](auto& o) { return o.imagePath == "a.bin" && o.dumpPath == "b.bin"; }},
        {{"--port", "3", "--force"}, [](auto& o) { return o.port == 3 && o.force; }},
        {{"--baud=115200"}, [](auto& o) { return o.baud == 115200u; }},
        {{"--turnaround", "0.5"}, [](auto& o) { return o.turnaroundMs == 0.5; }},
        {{"--chatter", "100", "--gap", "8"}, [](auto& o) { return o.chatterMs == 100 && o.gapMs == 8; }},
        {{"--no-echo", "--flood", "--duration", "1.5", "-v"},
         [](auto& o) { return !o.echo && o.flood && o.durationS == 1.5 && o.verbose; }},
        {{"--stream", "A274", "--code", "14", "--code=$21"},
         [](auto& o) { return o.streamName == "A274" && o.codes == std::vector<std::string>{"14", "$21"}; }},
        {{"--stream=my/own.ald"}, [](auto& o) { return o.streamName == "my/own.ald"; }},
        {{"--replay", "drive.alt"}, [](auto& o) { return o.replayPath == "drive.alt"; }},
        {{"--fault", "short:2", "--fault=silence:5"},
         [](auto& o) {
             // Repeated options add up in the order given, so the rules must come out in that
             // order too.
             return o.faults == std::vector<FaultRule>{{FaultKind::Short, 2}, {FaultKind::Silence, 5}};
         }},
        {{"--fault", "late:3:250", "--fault=noise:2", "--fault", "stray:7"},
         [](auto& o) {
             // "late:3:250" fills a third field; the noise and stray rules leave it at its
             // default.
             return o.faults == std::vector<FaultRule>{
                                    {FaultKind::Late, 3, 250}, {FaultKind::Noise, 2}, {FaultKind::Stray, 7}};
         }},
        {{"--help"}, [](auto& o) { return o.help; }},
        {{"--adapter-latency", "16"}, [](auto& o) { return o.adapterLatencyMs == 16; }},
        {{"--adapter-latency=0.5"}, [](auto& o) { return o.adapterLatencyMs == 0.5; }},
    };
    for (const Case& c : cases) {
        // Names the failing row by its first argument, so a row needs at least one.
        SCOPED_TRACE(c.args.front());
        EXPECT_TRUE(c.check(parse(c.args)));
    }
}

TEST(Options, MistakesAreRefusedWithTheOptionNamed)
{
    struct Case {
        std::vector<const char*> args;
        const char* mentions;
    };
    // Some rows hold a bad value: 256 is one more than a byte can hold, and F4 lacks the mark that
    // makes it hexadecimal. Others are wrong only in combination, such as --code without --stream,
    // or --stream together with --replay. The text is matched as a substring, so a message may say
    // more than the row does.
    const Case cases[] = {
        {{"--id", "256"}, "--id"},
        {{"--id", "$"}, "--id"},
        {{"--id", "F4"}, "--id"},
        {{"--id"}, "--id needs a value"},
        {{"--reply-id", "256"}, "--reply-id"},
        {{"--hybrid=yes"}, "--hybrid takes no value"},
        {{"--base", "-1"}, "--base"},
        {{"--port", "0"}, "--port"},
        {{"--baud", "fast"}, "--baud"},
        {{"--baud", "0"}, "--baud"},
        {{"--turnaround", "-2"}, "--turnaround"},
        {{"--duration", "nan"}, "--duration"},
        {{"--gap", "0"}, "--gap"},
        {{"--adapter-latency", "256"}, "--adapter-latency"},
        {{"--adapter-latency", "-1"}, "--adapter-latency"},
        {{"--no-echo=1"}, "--no-echo takes no value"},
        {{"--fault", "late:2"}, "late"},
        {{"--fault", "short:0"}, "short:0"},
        {{"--base", "0", "--fault", "bad-length:1"}, "bad-length"},
        {{"--colour"}, "--colour"},
        {{"--stream"}, "--stream needs a value"},
        {{"--stream="}, "--stream needs a stream profile"},
        {{"--code", "14"}, "--code needs --stream"},
        {{"--stream", "A274", "--code="}, "--code needs a code"},
        {{"--stream", "A274", "--replay", "d.alt"}, "exclude each other"},
        {{"--flood", "--stream", "A274"}, "--flood"},
        {{"--flood", "--replay", "d.alt"}, "--flood"},
        {{"--replay", "d.alt", "--record", "r.txt"}, "--record"},
        {{"extra"}, "extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions);
        // The failure below is reached only if parse() returns. An exception of another type is
        // not caught here and leaves the test body, so the rows after it do not run.
        try {
            parse(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(Options, HelpListsEveryOption)
{
    const std::string help = usageText();
    // The list is kept by hand, so a new option is checked only once it is added here. It also
    // holds words that are not options, such as READY and the parts of the fault syntax.
    for (const char* option : {"--id", "--base", "--image", "--dump-image", "--port", "--force", "--baud",
                               "--turnaround", "--chatter", "--gap", "--no-echo", "--fault", "--flood", "--stream", "--code", "--replay",
                               "--duration", "--verbose", "--help", "PTY ", "READY", "SENT ", "LOST ",
                               "late:N:MS", "noise", "stray", "--record", "--adapter-latency", "--reply-id", "--hybrid"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(Options, ByteTimeIsTenBitsAtTheBaudRate)
{
    EXPECT_EQ(byteTimeNanos(8192), 1220703);
    EXPECT_EQ(byteTimeNanos(115200), 86806);
    EXPECT_EQ(byteTimeNanos(10), 1'000'000'000);
}
