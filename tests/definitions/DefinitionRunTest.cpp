// brivano-run with an .adx or .ads definition as its profile, against the
// simulated module replaying replies written here: every value it prints is
// what the file's own equation gives for those bytes, worked out here in
// plain arithmetic rather than by Brivano's formula engine.
#include "Common.h"
#include "SimRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace {

using simrun::Result;
using simrun::Spit;
using simrun::Split;

using Bytes = std::vector<uint8_t>;
const std::string Files = DEFINITIONS_DIR;
const char *const Settings = "[PORT]\nport=1\nbaud=8192\nt1=1000\nt2=50\nt3=2000\n";

// A reply of mode 1 with `data`, framed for message ID $F4 and base $56.
Bytes Reply(const Bytes &data)
{
    Bytes r{0xF4, static_cast<uint8_t>(0x56 + data.size()), 0x01};
    r.insert(r.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : r)
        sum += b;
    r.push_back(static_cast<uint8_t>(-sum));
    return r;
}

std::string ByteList(const Bytes &bytes)
{
    std::string text;
    for (uint8_t b : bytes)
        text += (text.empty() ? "" : ",") + Format("$%02X", b);
    return text;
}

// The expected value of each name for a reply to `message` with `data`;
// none where the reply does not carry it or the equation gives no number.
using Expected = std::function<std::map<std::string, std::optional<double>>(int message, const Bytes &data)>;

std::map<std::string, std::optional<double>> FullAdx(int message, const Bytes &d)
{
    std::map<std::string, std::optional<double>> v;
    if (message == 1) {
        v["Trans Temp"] = d[2] - 40.0;
        return v;
    }
    const double coolant = d[5] * 0.75 + -40;
    const double period = d[13] * 256 + d[12];
    const double spark = d[14] > 127 ? d[14] - 256 : d[14];
    const double mat = d[6] <= 64 ? 150 + d[6] * (-50.0 / 64) : d[6] <= 128 ? 100 + (d[6] - 64) * (-60.0 / 64)
                                                                            : 40 + (d[6] - 128) * (-80.0 / 127);
    v["Coolant Temp"] = coolant;
    v["Engine Speed"] = (d[10] * 256 + d[11]) / 4.0;
    v["Reference Period"] = period == 0 ? std::nullopt : std::optional<double>(6553.6 / period);
    v["Spark Advance"] = spark * 0.5;
    v["Air/Fuel"] = (d[15] / 1000.0 + 0.5) * 14.7;
    v["Coolant Temp F"] = coolant * 1.8 + 32;
    v["Intake Air Temp"] = mat;
    v["Closed Loop"] = (d[3] >> 1) & 1;
    v["In Gear"] = 1 - ((d[3] >> 2) & 1);
    return v;
}

std::map<std::string, std::optional<double>> FullAds(int, const Bytes &d)
{
    std::map<std::string, std::optional<double>> v;
    v["Coolant Temp"] = d[5] * 0.75 - 40;
    v["Engine Speed"] = (d[10] * 256 + d[11]) * 0.25;
    v["Battery"] = d[7] * 0.1;
    v["Closed Loop"] = (d[3] >> 1) & 1;
    const double x = d[6];
    v["Intake Air Temp"] = x <= 64 ? 150 + x * (-50.0 / 64) : x <= 128 ? 100 + (x - 64) * (-60.0 / 64)
                                                                      : 40 + (x - 128) * (-80.0 / 127);
    return v;
}

class DefinitionRun : public simrun::Fixture {
protected:
    // The tool with exactly `args` (Run adds a profile and settings).
    static Result Tool(const std::vector<std::string> &args) { return RunExactly(args); }

    void SetUp() override { Spit(dir / "Dashmere.ini", Settings); }

    // The module replays `replies` (message, data) in order for each message.
    void Replay(const std::vector<std::pair<int, Bytes>> &replies)
    {
        std::string trace;
        for (const auto &[message, data] : replies) {
            const Bytes request{0xF4, 0x57, 0x01, static_cast<uint8_t>(message),
                                static_cast<uint8_t>(-(0xF4 + 0x57 + 0x01 + message))};
            trace += "Send: " + ByteList(request) + "\r\nRecv: " + ByteList(Reply(data)) + "\r\n";
        }
        Spit(dir / "drive.alt", trace);
        StartModule({"--replay", dir / "drive.alt"});
    }

    // The run's text lines, each checked against `expected` for the reply
    // the module sent for it (`sent`, in the order of the requests).
    void Check(const std::string &file, const std::vector<std::pair<int, Bytes>> &sent, const Expected &expected,
               long long count)
    {
        const Result r = Run({"--profile", file, "--macro", "Data_Stream", "--values", "--count",
                              std::to_string(count)});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = Split(r.out, '\n');
        ASSERT_EQ(lines.size(), sent.size()) << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto want = expected(sent[i].first, sent[i].second);
            const std::vector<std::string> fields = Split(lines[i], '\t');
            std::size_t shown = 0;
            for (std::size_t f = 1; f < fields.size(); ++f) {
                if (fields[f].empty())
                    continue;
                const std::string name = fields[f].substr(0, fields[f].find('='));
                const double value = std::strtod(fields[f].c_str() + name.size() + 1, nullptr);
                ASSERT_TRUE(want.contains(name)) << name << " in line " << i << ": " << lines[i];
                ASSERT_TRUE(want.at(name).has_value()) << name << " has no number here: " << lines[i];
                EXPECT_DOUBLE_EQ(value, *want.at(name)) << name << " in line " << i;
                ++shown;
            }
            std::size_t carried = 0;
            for (const auto &[name, v] : want)
                carried += v.has_value();
            EXPECT_EQ(shown, carried) << "every value the reply carries: " << lines[i];
        }
    }
};

Bytes Message0(uint8_t seed, uint8_t periodLow, uint8_t periodHigh)
{
    Bytes d(20);
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<uint8_t>(seed * 37 + i * 11);
    d[5] = 0x8C;                     // coolant
    d[6] = static_cast<uint8_t>(seed * 29);
    d[12] = periodLow;
    d[13] = periodHigh;
    d[14] = static_cast<uint8_t>(0xF0 + seed);   // a negative spark advance
    return d;
}

TEST_F(DefinitionRun, AdxValuesAreTheFilesEquations)
{
    const Bytes a = Message0(1, 0, 0);   // a reference period of 0: no number
    const Bytes b = Message0(2, 0x10, 0x27);
    const Bytes one{9, 8, 130, 6, 5, 4, 3, 2, 1, 0};
    Replay({{0, a}, {1, one}, {0, b}});
    // $08, then messages 0 and 1 in turn: message 0's replies in order, message 1's again.
    Check(Files + "/full.adx", {{0, a}, {1, one}, {0, b}, {1, one}}, FullAdx, 6);
}

TEST_F(DefinitionRun, AdsValuesAreTheFilesEquations)
{
    const Bytes a = Message0(3, 1, 2), b = Message0(4, 0xFF, 0xFF);
    Replay({{0, a}, {0, b}});
    Check(Files + "/full.ads", {{0, a}, {0, b}, {0, a}}, FullAds, 4);
}

// The simulator plays the definition itself (--stream-file): its engine's
// values encoded by the file's equations, every value of the message carried.
TEST_F(DefinitionRun, SimulatorPlaysTheDefinition)
{
    StartModule({"--stream-file", Files + "/full.ads"});
    const Result r = Run({"--profile", Files + "/full.ads", "--macro", "Data_Stream", "--values", "--count", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Split(r.out, '\n');
    ASSERT_EQ(lines.size(), 3u) << "mode $08 first, which carries no values: " << r.out;
    for (const std::string &line : lines) {
        const std::vector<std::string> fields = Split(line, '\t');
        ASSERT_EQ(fields.size(), 6u) << line;
        for (std::size_t f = 1; f < fields.size(); ++f)
            EXPECT_NE(fields[f].find('='), std::string::npos) << line;
        EXPECT_TRUE(fields[1].starts_with("Coolant Temp=") && fields[1].ends_with(" °C")) << line;
    }
}

// A file that cannot be used stops the run before the port, saying why.
TEST_F(DefinitionRun, EncryptedFileIsRefused)
{
    Spit(dir / "locked.adx", std::string("\x8a\x01\x00\x7f", 4));
    const Result r = Run({"--profile", dir / "locked.adx", "--macro", "Data_Stream", "--values"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "brivano-run: cannot use " + (dir / "locked.adx") +
                         ": not a plain XML definition: the file may be encrypted (the other tool can save it "
                         "unencrypted), or it is no .adx at all\n");
    EXPECT_EQ(r.out, "");
}

// --convert writes the profile on standard output, the notes on standard
// error; the profile it wrote, converted again, is the same text.
TEST_F(DefinitionRun, ConvertWritesTheProfile)
{
    const Result r = Tool({"--convert", Files + "/full.ads"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("[ALDL]\nMessageID=$F4\n")) << r.out;
    EXPECT_NE(r.out.find("\n[VALUES]\nCoolant Temp=$01, 5, X*0.75-40, °C\n"), std::string::npos) << r.out;
    EXPECT_EQ(Split(r.err, '\n').size(), 3u) << r.err;
    EXPECT_TRUE(r.err.starts_with("brivano-run: " + Files + "/full.ads: line 65: item \"Far Away\" is not carried"))
        << r.err;
    Spit(dir / "ecm.ald", r.out);
    const Result again = Tool({"--convert", dir / "ecm.ald"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, r.out);
    EXPECT_EQ(again.err, "");

    const Result both = Tool({"--convert", Files + "/full.ads", "--macro", "Data_Stream"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--convert writes a profile to the standard output"), std::string::npos) << both.err;
}

} // namespace
