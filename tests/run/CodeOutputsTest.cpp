// Trouble codes on their way out of a run: the requests --codes makes, which
// codes a stream of replies leaves set and unanswered, their lines, rows and
// CSV column.
#include "Definition.h"
#include "IniFile.h"
#include "Macro.h"
#include "ReadOnlyRequests.h"
#include "SetupValues.h"
#include "Streams.h"
#include "ValueOutput.h"
#include "code_outputs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

namespace {

using namespace brivano_run;

// Codes of two messages of mode 1 and one of mode 3 (any message).
TCodes Codes()
{
    TCodes codes;
    codes.Compile({"14=$01/0, 1.7, \"COOLANT SENSOR HIGH TEMPERATURE\"", "21=$01/0, 1.0, \"TPS\x1b HIGH\"",
                   "32=$01/2, 0.3, EGR", "45=$03, 2.0, O2"});
    return codes;
}

// The link after a passed exchange of `mode` for `message` (none: a request
// without data) with these data bytes.
void Passed(TAldl &link, uint8_t mode, std::optional<uint8_t> message, const std::vector<uint8_t> &data)
{
    link.ReqBuf[0] = 0xF4;
    link.ReqBuf[2] = mode;
    link.ReqLen = 4;
    if (message) {
        link.ReqBuf[3] = *message;
        link.ReqLen = 5;
    }
    link.HeadBuf[2] = mode;
    link.HeadLen = 3;
    std::copy(data.begin(), data.end(), link.DataBuf);
    link.DataLen = static_cast<int32_t>(data.size());
}

TEST(CodeOutputs, OneRequestPerMessage)
{
    const std::vector<CodeRequest> requests = codeRequests(Codes());
    EXPECT_EQ(requests, (std::vector<CodeRequest>{{1, 0}, {1, 2}, {3, std::nullopt}}));
    TCodes anyAndOne;
    anyAndOne.Compile({"1=$01, 0.0, ANY", "2=$01/4, 0.1, FOUR"});
    EXPECT_EQ(codeRequests(anyAndOne), (std::vector<CodeRequest>{{1, 4}})) << "message 4's reply is of mode 1";
    EXPECT_EQ(requestText(requests[1]), "mode $01 message 2");
    EXPECT_EQ(requestText(requests[2]), "mode $03");
}

// The macro --codes runs: what the data stream sends before its first
// request of a mode that carries codes, then the stream's own item for each
// request (its message number included), else the request as items.
TEST(CodeOutputs, CodesMacroFollowsTheStream)
{
    const Lines words = {"Silence=$08", "ALDL=$01", "Msg0=$00", "Msg2=$02", "Poll=$05"};
    const std::vector<CodeRequest> requests = codeRequests(Codes());   // $01/0, $01/2, $03
    const std::vector<CodeRequest> anyMode1 = {{1, std::nullopt}};
    struct Case {
        const char *stream;
        std::vector<CodeRequest> requests;
        const char *macro;
    };
    const Case cases[] = {
        {"Data_Stream=Silence,(ALDL,Msg0),(ALDL,Msg2),*", requests, "Codes=Silence,(ALDL,Msg0),(ALDL,Msg2),($03)"},
        {"data_stream=Silence,(Poll,$01):2,(ALDL,Msg0):*", requests,
         "Codes=Silence,(Poll,$01):2,(ALDL,Msg0),($01,$02),($03)"},
        // A code of any message of mode 1 is read with the stream's request, message and all.
        {"Data_Stream=(ALDL,Msg0):*", anyMode1, "Codes=(ALDL,Msg0)"},
        {"Data_Stream=Silence,*", anyMode1, "Codes=Silence,($01)"},   // the restart mark sends nothing
        {"Data_Stream=Poll:*,(ALDL,Msg0)", anyMode1, "Codes=(ALDL,Msg0)"},   // an endless item is no preamble
        {"Other=Silence,(ALDL,Msg0)", requests, "Codes=($01,$00),($01,$02),($03)"},   // no data stream
        {"Data_Stream=Silence,(Nope", requests, "Codes=($01,$00),($01,$02),($03)"},   // one that does not compile
    };
    for (const Case &c : cases) {
        const std::string macro = codesMacro(streamItems({"First=ALDL", c.stream}, words, "Data_Stream"), c.requests);
        EXPECT_EQ(macro, c.macro) << c.stream;
        TMacro compiled;
        EXPECT_NO_THROW(compiled.Compile({macro}, words)) << macro;
    }
}

// The shipped stream profiles (the build tree's copy): --codes asks with the
// stream's own requests, A274 after quieting the link.
TEST(CodeOutputs, ShippedStreamsAskWithTheirOwnRequests)
{
    const std::vector<TStreamProfile> streams = ListStreams();
    ASSERT_GE(streams.size(), 20u);
    for (const TStreamProfile &stream : streams) {
        SCOPED_TRACE(stream.Name);
        const TProfileFile file(stream.Path);   // whole, when it builds on another
        const TIniFile &profile = file.Ini();
        TSetupValues v;
        v.Load(profile, TIniFile(""));
        TCodes codes;
        codes.Compile(ReadCodeLines(profile));
        ASSERT_FALSE(codes.Empty());
        const std::string macro = codesMacro(streamItems(v.Macros, v.Words, "Data_Stream"), codeRequests(codes));
        // A stream that must be quieted first is quieted for its codes too.
        const bool quiet = profile.ReadString("MACROS", "Data_Stream", "").starts_with("Silence,");
        EXPECT_TRUE(macro.starts_with(quiet ? "Codes=Silence,(ALDL" : "Codes=(ALDL") ||
                    (!quiet && macro.starts_with("Codes=ALDL")))
            << macro;
        EXPECT_EQ(macro.find("($"), std::string::npos) << "every request is one the stream makes: " << macro;
        // And every one only reads: the shipped streams are never refused.
        TMacro compiled;
        compiled.Compile({macro}, v.Words);
        EXPECT_EQ(codesChangeTheModule(compiled, codesSteps(streamItems(v.Macros, v.Words, "Data_Stream"),
                                                             codeRequests(codes)),
                                       codes, "Data_Stream"),
                  "");
    }
}

// What only reads, for --codes and whatever else promises not to change the
// module: the reads, and the modes that steer the link around a read.
TEST(ReadOnlyRequests, OnlyReadsAndTheirStepsPass)
{
    for (int mode = 0; mode < 256; ++mode) {
        const bool reads = mode == 0x01 || mode == 0x02 || mode == 0x03;
        const bool steers = mode == 0x00 || mode == 0x08 || mode == 0x09;
        EXPECT_EQ(ReadOnlyMode(mode), reads || steers) << mode;
    }
    EXPECT_EQ(ModeText(0x0A), "mode $0A (clear the trouble codes)");
    EXPECT_EQ(ModeText(0x0C), "mode $0C (not known to only read)");

    const Lines words = {"GetBus=$00", "Silence=$08", "ALDL=$01", "ClrMalf=$0a", "Dump=$03"};
    const struct {
        const char *macro;
        std::optional<std::tuple<int, int, int>> step;   // item, iteration, mode
    } cases[] = {
        {"M=Silence,GetBus,(ALDL,$00):*,($02,$C000+64):512,(Dump,$0000+6)", std::nullopt},
        {"M=GetBus,ClrMalf,(ALDL,$00)", std::make_tuple(1, 0, 0x0A)},
        {"M=($04,$01,$FF)", std::make_tuple(0, 0, 0x04)},
        // The mode byte itself stepped by the iterations: $08, $09, then $0A.
        {"M=GetBus,($08+1):3", std::make_tuple(1, 2, 0x0A)},
        // An endless item is looked at as far as its mode can step.
        {"M=($01+1):*", std::make_tuple(0, 3, 0x04)},
        // A word of two bytes: its high byte is the mode.
        {"M=($03FF+1):2", std::make_tuple(0, 1, 0x04)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.macro);
        TMacro macro;
        macro.Compile({c.macro}, words);
        const std::optional<TChangingStep> step = FirstChangingStep(macro, 0);
        ASSERT_EQ(step.has_value(), c.step.has_value());
        if (step) {
            EXPECT_EQ(std::make_tuple(step->Item, step->Iteration, step->Mode), *c.step);
        }
        EXPECT_EQ(macro.CurMacro, -1) << "left deselected";
    }
}

TEST(CodeOutputs, SetUnansweredAndTheirLines)
{
    CodeOutputs out(Codes(), CodeOutputs::Clock::now());
    TAldl link;
    EXPECT_EQ(out.unanswered().size(), 3u);
    Passed(link, 1, 0, {0x00, 0x81});   // 14 and 21 set
    out.observe(link);
    Passed(link, 1, 1, {0xFF, 0xFF});   // message 1 carries none of them
    out.observe(link);
    Passed(link, 3, std::nullopt, {0x00, 0x00});   // too short for byte 2
    out.observe(link);
    EXPECT_EQ(out.track().SetNow(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(out.unanswered(), (std::vector<CodeRequest>{{1, 2}, {3, std::nullopt}}));

    Passed(link, 1, 2, {0x08});   // 32 set
    out.observe(link);
    Passed(link, 1, 0, {0x00, 0x80});   // 21 cleared
    out.observe(link);
    Passed(link, 3, std::nullopt, {0x00, 0x00, 0x00});
    out.observe(link);
    EXPECT_TRUE(out.unanswered().empty());
    std::ostringstream lines;
    printCodes(out.codes(), out.track().SetNow(), lines);
    EXPECT_EQ(lines.str(), "14 COOLANT SENSOR HIGH TEMPERATURE\n32 EGR\n");

    // A chatter packet has no header: nothing to read.
    link.HeadLen = 0;
    out.observe(link);
    EXPECT_EQ(out.track().SetNow(), (std::vector<std::size_t>{0, 2}));
}

TEST(CodeOutputs, WatchRowsShowTheSetCodesAndWhenEachCame)
{
    CodeOutputs out(Codes(), CodeOutputs::Clock::now());
    EXPECT_EQ(out.watchRows(80), (std::vector<std::string>{"No trouble code set"}));
    TAldl link;
    Passed(link, 1, 0, {0x00, 0x01});
    out.observe(link);
    const std::vector<std::string> rows = out.watchRows(80);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Code  First seen  Trouble code set");
    // The description's escape character is shown, not sent to the terminal.
    EXPECT_TRUE(rows[1].starts_with("  21  ")) << rows[1];
    EXPECT_TRUE(rows[1].ends_with(" s  TPS\\x1B HIGH")) << rows[1];
    EXPECT_TRUE(CodeOutputs(TCodes(), {}).watchRows(80).empty());
}

// Codes GM prints with a letter are printed so, beside numbered ones; the
// watch rows' code column is as wide as the longest.
TEST(CodeOutputs, LetteredCodesArePrintedAsWritten)
{
    TCodes codes;
    codes.Compile({"14=$01/2, 19.7, \"COOLANT TEMPERATURE HIGH\"", "P0155=$01/5, 18.7, \"BANK 2 FRT HO2S HEATER CKT\""});
    CodeOutputs out(codes, CodeOutputs::Clock::now());
    TAldl link;
    Passed(link, 1, 2, std::vector<uint8_t>(20, 0x80));
    out.observe(link);
    Passed(link, 1, 5, std::vector<uint8_t>(19, 0x80));
    out.observe(link);
    const std::vector<std::string> rows = out.watchRows(80);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "Code   First seen  Trouble code set");
    EXPECT_TRUE(rows[1].starts_with("   14  ")) << rows[1];
    EXPECT_TRUE(rows[2].starts_with("P0155  ")) << rows[2];
    EXPECT_EQ(rows[1].find(" s  "), rows[2].find(" s  ")) << "the same columns";
    std::ostringstream lines;
    printCodes(out.codes(), out.track().SetNow(), lines);
    EXPECT_EQ(lines.str(), "14 COOLANT TEMPERATURE HIGH\nP0155 BANK 2 FRT HO2S HEATER CKT\n");
    EXPECT_EQ(CsvRow(1500, {std::nullopt}, out.codes(), out.track().SetNow()), "1.500,,14 P0155\r\n");
}

TEST(CodeOutputs, CsvColumnOfTheSetCodes)
{
    TValues values;
    values.Compile({"Coolant=$01, 3, X-40, °C"});
    const TCodes codes = Codes();
    EXPECT_EQ(CsvHeader(values, codes), "Time (s),Coolant (°C),Codes\r\n");
    EXPECT_EQ(CsvRow(1500, {60.0}, codes, {0, 2}), "1.500,60,14 32\r\n");
    EXPECT_EQ(CsvRow(1500, {std::nullopt}, codes, {}), "1.500,,\r\n");
    // No codes: no column.
    EXPECT_EQ(CsvHeader(values, TCodes()), CsvHeader(values));
    EXPECT_EQ(CsvRow(1500, {60.0}, TCodes(), {}), CsvRow(1500, {60.0}));
}

}  // namespace
