// Trouble codes on their way out of a run: the requests --codes makes, which
// codes a stream of replies leaves set and unanswered, their lines, rows and
// CSV column.
#include "ValueOutput.h"
#include "code_outputs.h"

#include <gtest/gtest.h>

#include <sstream>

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

TEST(CodeOutputs, OneRequestPerMessageAsAMacroBuildsIt)
{
    const std::vector<CodeRequest> requests = codeRequests(Codes());
    EXPECT_EQ(requests, (std::vector<CodeRequest>{{1, 0}, {1, 2}, {3, std::nullopt}}));
    EXPECT_EQ(codesMacro({}, requests), "Codes=($01,$00),($01,$02),($03)");
    EXPECT_EQ(codesMacro({"Silence", "($07,$01)"}, {requests[0]}), "Codes=Silence,($07,$01),($01,$00)");
    EXPECT_EQ(requestText(requests[1]), "mode $01 message 2");
    EXPECT_EQ(requestText(requests[2]), "mode $03");
}

// What the stream sends before its first request of a mode that carries
// codes comes first (A274 quiets the bus with mode 8).
TEST(CodeOutputs, TheStreamsPreambleGoesFirst)
{
    const Lines words = {"Silence=$08", "ALDL=$01", "Msg0=$00", "Poll=$05"};
    const std::vector<CodeRequest> mode1 = {{1, 0}};
    struct Case {
        const char *macro;
        std::vector<std::string> preamble;
    };
    const Case cases[] = {
        {"Data_Stream=Silence,(ALDL,Msg0):*", {"Silence"}},
        {"data_stream=Silence,(Poll,$01):2,(ALDL,Msg0):*", {"Silence", "(Poll,$01):2"}},
        {"Data_Stream=(ALDL,Msg0):*", {}},
        {"Other=Silence,(ALDL,Msg0)", {}},       // no data stream macro
        {"Data_Stream=Silence,(Nope", {}},       // a macro that does not compile
    };
    for (const Case &c : cases)
        EXPECT_EQ(streamPreamble({"First=ALDL", c.macro}, words, "Data_Stream", mode1), c.preamble) << c.macro;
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
