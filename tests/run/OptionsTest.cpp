// What brivano-run accepts on its command line, and what it refuses.
#include "cli.h"
#include "options.h"
#include "views.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using namespace brivano_run;

Options Parse(std::vector<const char *> args) { return parseOptions(args); }

// The message a refused command line gives, or "" when it is taken.
std::string Refusal(std::vector<const char *> args)
{
    try {
        const Options o = parseOptions(args);
        TSetupValues v;
        applyOverrides(o, v);
        if (o.command)
            checkCommandText(*o.command);
    } catch (const UsageError &e) {
        return e.what();
    }
    return "";
}

TEST(Options, ModesAndDefaults)
{
    const Options c = Parse({"--chatter"});
    EXPECT_EQ(c.mode, Mode::Chatter);
    EXPECT_EQ(c.profile, "./vs.ald");
    EXPECT_EQ(c.settings, "./Dashmere.ini");
    const Options p = Parse({"--command"});
    EXPECT_EQ(p.mode, Mode::Command);
    EXPECT_FALSE(p.command);   // the profile's command
    EXPECT_FALSE(p.profileNamed);   // a missing default profile reads as empty
    EXPECT_TRUE(Parse({"--chatter", "--profile", "./vs.ald"}).profileNamed);
    const Options t = Parse({"--command", "$F4,$56,$00,$B6"});
    EXPECT_EQ(t.command.value_or(""), "$F4,$56,$00,$B6");
    const Options f = Parse({"--from", "drive.alt", "--csv", "drive.csv"});
    EXPECT_EQ(f.mode, Mode::Decode);
    EXPECT_EQ(f.from, "drive.alt");
    EXPECT_FALSE(f.codes);
    const Options fc = Parse({"--from", "drive.alt", "--codes"});
    EXPECT_EQ(fc.mode, Mode::Decode) << "the codes the log holds, not asked on the port";
    EXPECT_TRUE(fc.codes);
    const Options m = Parse({"--macro", "Read_32K", "--count", "$10", "--seconds", "5"});
    EXPECT_EQ(m.macro, "Read_32K");
    EXPECT_EQ(m.count.value_or(0), 16);
    EXPECT_EQ(m.seconds.value_or(0), 5);
    // A stream profile runs its data stream unless something else is asked.
    const Options s = Parse({"--stream", "A274", "--watch"});
    EXPECT_EQ(s.mode, Mode::Macro);
    EXPECT_EQ(s.macro, "Data_Stream");
    EXPECT_EQ(s.stream, "A274");
    EXPECT_EQ(Parse({"--stream", "A274", "--codes"}).mode, Mode::Codes);
    EXPECT_EQ(Parse({"--stream", "A274", "--macro", "Clear_Codes"}).macro, "Clear_Codes");
    EXPECT_TRUE(Parse({"--streams"}).listStreams);
}

TEST(Options, RefusedCommandLines)
{
    struct Case {
        std::vector<const char *> args;
        const char *message;   // its start
    };
    const Case cases[] = {
        {{}, "one of --chatter, --command, --macro, --codes or --from is needed"},
        {{"--chatter", "--macro", "A"}, "--chatter, --command, --macro and --codes exclude each other"},
        {{"--codes", "--macro", "A"}, "--chatter, --command, --macro and --codes exclude each other"},
        {{"--codes", "--watch"}, "--watch needs --chatter or --macro"},
        {{"--codes", "--csv", "c.csv"}, "--csv and --codes exclude each other"},
        {{"--codes", "--values"}, "--values and --codes exclude each other"},
        {{"--stream", "A274", "--profile", "vs.ald"}, "--profile and --stream exclude each other"},
        {{"--from", "a.alt", "--macro", "A"}, "--from decodes a log: it excludes --chatter, --command and --macro"},
        {{"--from", "a.alt", "--codes", "--values"}, "--values and --codes exclude each other"},
        {{"--chatter", "--port", "abc"}, "--port must be one of 1, 2, 3, 4, 5, 6, 7, 8, not \"abc\""},
        {{"--chatter", "--port", "9"}, "--port must be one of"},
        {{"--chatter", "--baud", "2400"}, "--baud must be one of 75, 110,"},
        {{"--chatter", "--data", "3"}, "--data must be one of 4, 5, 6, 7, 8"},
        {{"--chatter", "--parity", "N"}, "--parity must be one of Odd, None, Mark, Even"},
        {{"--chatter", "--stop", "1.50"}, "--stop must be one of 1, 1.5, 2"},
        {{"--chatter", "--t1", "fast"}, "--t1 needs a number from 0 to"},
        {{"--chatter", "--t3", "-1"}, "--t3 needs a number from 0 to"},
        {{"--chatter", "--id", "$1F4"}, "--id needs a number from 0 to 255, not \"$1F4\""},
        {{"--chatter", "--base", "x"}, "--base needs a number from 0 to 255"},
        {{"--chatter", "--wait", "-5"}, "--wait needs a number from 0 to"},
        {{"--chatter", "--packet-size", "257"}, "--packet-size needs a number from 0 to 256"},
        {{"--chatter", "--count", "0"}, "--count needs a number from 1 to"},
        {{"--chatter", "--echo", "--no-echo"}, "--echo and --no-echo exclude each other"},
        {{"--command", "$F4,$5G"}, "--command needs bytes from 0 to 255 ($00 to $FF), not \"$5G\""},
        {{"--command", "$F4,256"}, "--command needs bytes from 0 to 255"},
        // An empty typed list must not send the profile's command (it may clear the codes).
        {{"--command", ""}, "--command needs a byte list, not an empty text"},
        {{"--command="}, "--command needs a byte list, not an empty text"},
        // Blanks alone are no list either: they would send a request of no bytes.
        {{"--command", " "}, "--command needs a byte list, not an empty text"},
        {{"--command=\t  "}, "--command needs a byte list, not an empty text"},
        {{"--chatter", "--values"}, "--values needs --command or --macro: chatter packets carry no mode"},
        {{"--chatter", "--csv", "v.csv"}, "--csv needs --command or --macro"},
        {{"--chatter", "--image", "a.bin"}, "--image needs --macro"},
        {{"--command", "--watch"}, "--watch needs --chatter or --macro"},
        {{"--chatter", "--bogus"}, "The following argument was not expected: --bogus"},
        // A log read back has no port: only the values come out of it.
        {{"--from", "a.alt"}, "--from needs --csv, --values or --codes"},
        {{"--from", "", "--values"}, "--from needs a file name"},
        {{"--from", "a.alt", "--csv", "v.csv", "--watch"}, "--watch belongs to a run on the port, not to --from"},
        {{"--from", "a.alt", "--values", "--log", "t.alt"}, "--log belongs to a run on the port"},
        {{"--from", "a.alt", "--values", "--seconds", "3"}, "--seconds belongs to a run on the port"},
    };
    for (const Case &c : cases) {
        const std::string got = Refusal(c.args);
        EXPECT_EQ(got.substr(0, std::string(c.message).size()), c.message) << got;
    }
}

TEST(Options, OverridesKeepTheWindowsSpelling)
{
    const Options o = Parse({"--chatter", "--port", "$2", "--baud", "115200", "--parity", "even", "--stop", "1.5",
                             "--id", "$E4", "--t1", "200", "--no-echo", "--dec", "--packet-size", "0"});
    TSetupValues v;
    applyOverrides(o, v);
    EXPECT_EQ(v.Port, "2");
    EXPECT_EQ(v.Baud, "115200");
    EXPECT_EQ(v.Parity, "Even");
    EXPECT_EQ(v.Stop, "1.5");
    EXPECT_EQ(v.MsgId, "$E4");   // as typed: the sequencer reads it as the field
    EXPECT_EQ(v.T1, "200");
    EXPECT_EQ(v.PktSize, "0");
    EXPECT_FALSE(v.Echo);
    EXPECT_FALSE(v.Hex);
}

TEST(Options, HelpFitsEightyColumnsAndUsageErrorsSayHow)
{
    std::ostringstream out, err;
    const char *help[] = {"--help"};
    EXPECT_EQ(run(help, out, err), ExitOk);
    std::istringstream lines(out.str());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_LE(line.size(), 80u) << line;
    EXPECT_GT(count, 20);
    const char *bad[] = {"--chatter", "--baud", "2400"};
    EXPECT_EQ(run(bad, out, err), ExitUsage);
    EXPECT_NE(err.str().find("Try brivano-run --help."), std::string::npos);
}

TEST(Options, ColoursAreThePanes)
{
    // Silver, green, red, maroon, aqua on a 16-colour terminal.
    EXPECT_STREQ(AnsiColour(LineKind::Send), "\033[37m");
    EXPECT_STREQ(AnsiColour(LineKind::Request), "\033[37m");
    EXPECT_STREQ(AnsiColour(LineKind::Recv), "\033[32m");
    EXPECT_STREQ(AnsiColour(LineKind::Error), "\033[91m");
    EXPECT_STREQ(AnsiColour(LineKind::Detail), "\033[31m");
}

}  // namespace

namespace {

// How long a Stop (Ctrl+C, q) lets the step finish before its read is cut:
// a whole reply at the line's rate, at least a quarter second, and at most
// 2 s however slow the line (300 baud would be 10 s).
TEST(StopGrace, AWholeReplyBoundedBothWays)
{
    const struct {
        int baud;
        long long ms;
    } cases[] = {{115200, 250}, {8192, 380}, {4800, 648}, {1600, 1943}, {1200, 2000}, {300, 2000}, {0, 250}};
    for (const auto &c : cases)
        EXPECT_EQ(StopGrace(c.baud).count(), c.ms) << c.baud;
}

}  // namespace
