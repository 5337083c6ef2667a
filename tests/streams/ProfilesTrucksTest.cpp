// The PCM-6 and heavy-truck stream profiles (A138, A201, A204, A217, A218,
// A219, A220): read as every front end reads them (a profile built on A217
// whole), their macros send GM's requests and their values and codes read
// hand-worked replies as GM's data lists say.
#include "StreamFixture.h"
#include "Aldl.h"
#include "Codes.h"
#include "Definition.h"
#include "IniFile.h"
#include "ReplyLengths.h"
#include "Streams.h"
#include "Values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace stream_fixture;

// Each message's data bytes as GM's data lists give them (a stream of one
// message under 0).
const std::map<std::string, std::map<int, int>> DataBytes = {
    {"A138", {{0, 59}}}, {"A201", {{0, 63}}},          {"A204", {{0, 80}}},
    {"A217", {{0, 63}}}, {"A218", {{0, 66}, {1, 30}}}, {"A219", {{0, 63}}},
    {"A220", {{0, 65}, {1, 56}}},
};

// A reply's data: zeros, with some bytes set.
std::vector<uint8_t> Frame(const std::string &profile, std::optional<int> message, const std::map<int, uint8_t> &set)
{
    // A204's cases give no message and get the 80 bytes listed under 0. An offset outside the
    // message throws at the write below rather than growing the reply.
    std::vector<uint8_t> data(static_cast<std::size_t>(DataBytes.at(profile).at(message.value_or(0))), 0);
    for (const auto &[at, byte] : set)
        data.at(static_cast<std::size_t>(at)) = byte;
    return data;
}

// Narrows a case's message to the byte that Decode and the value check take. None stays none and
// does not become message 0, which matters for A204, whose cases name no message.
std::optional<uint8_t> Asked(std::optional<int> message)
{
    return message ? std::optional<uint8_t>(static_cast<uint8_t>(*message)) : std::nullopt;
}

TEST(StreamProfilesTrucks, EachStatesGmsLengthsAndItsSide)
{
    // Looked up with at() for every profile in DataBytes, so one added there needs its side here
    // as well.
    const std::map<std::string, std::string> sides = {{"A138", "engine"}, {"A201", "engine"},
                                                      {"A204", "transmission"}, {"A217", "engine"},
                                                      {"A218", "transmission"}, {"A219", "engine"},
                                                      {"A220", "transmission"}};
    for (const auto &[name, messages] : DataBytes) {
        SCOPED_TRACE(name);
        // Read through the fixture's Profile and not straight from its own path, so that a profile
        // built on A217 is seen together with what it takes from there.
        const TIniFile &ini = Profile(name);
        EXPECT_EQ(ini.ReadString(StreamSection, "Name", ""), name);
        EXPECT_EQ(ini.ReadString(StreamSection, "Side", ""), sides.at(name));
        TReplyLengths lengths;
        ASSERT_NO_THROW(lengths = ReadReplyLengths(ini));
        // The loop below asks only for the messages in DataBytes, so this count is what catches a
        // length stated for any other.
        ASSERT_EQ(lengths.Size(), messages.size());
        for (const auto &[message, bytes] : messages) {
            const TReplyLength *stated = lengths.Find(1, static_cast<uint8_t>(message));
            ASSERT_NE(stated, nullptr) << "message " << message;
            // A204's 80 bytes give $56 + 80 = 166, or $A6; A220's message 1 gives $56 + 56 = 142,
            // or $8E.
            EXPECT_EQ(stated->Length, 0x56 + bytes) << "message " << message;
        }
    }
}

// A219's data list is A217's word for word: every value and code of any reply
// reads the same; only what the stream is for is its own.
TEST(StreamProfilesTrucks, A219ReadsEveryReplyAsA217)
{
    TValues a217, a219;
    a217.Compile(ReadValueLines(Profile("A217")));
    a219.Compile(ReadValueLines(Profile("A219")));
    TCodes c217, c219;
    c217.Compile(ReadCodeLines(Profile("A217")));
    c219.Compile(ReadCodeLines(Profile("A219")));
    // Both sizes must agree before the loop below indexes the two lists side by side, since it
    // runs to A217's size in both.
    ASSERT_EQ(a219.Size(), a217.Size());
    ASSERT_EQ(c219.Size(), c217.Size());
    // The names are compared in order because the decoded rows are compared by position: equal
    // rows mean equal values only if each place holds the same value in both profiles.
    for (std::size_t i = 0; i < a217.Size(); ++i)
        EXPECT_EQ(a219.Defs()[i].Name, a217.Defs()[i].Name);
    // 0x5A and 0xA5 are complements, so every bit is seen both set and clear in a mixed byte, and
    // a two-byte signed value is seen positive as 5A5A and negative as A5A5. 0x00 and 0xFF add the
    // two ends of each scale.
    for (const uint8_t fill : {0x00, 0x5A, 0xA5, 0xFF}) {
        // 63 bytes is the full reply of both profiles, so no value is left out for want of data.
        const std::vector<uint8_t> data(63, fill);
        TValueRow x, y;
        a217.Decode(1, 0, data, x);
        a219.Decode(1, 0, data, y);
        EXPECT_EQ(x, y) << int(fill);
        // These are positions in each profile's own code list, so the comparison also needs the
        // codes to stand in the same order in both.
        std::vector<std::size_t> p, q;
        c217.Decode(1, 0, data, p);
        c219.Decode(1, 0, data, q);
        EXPECT_EQ(p, q) << int(fill);
    }
    EXPECT_EQ(Frames("A219", "Data_Stream", 2), Frames("A217", "Data_Stream", 2));
    // These keys have to be A219's own: the same checks would show it if the years or engines of
    // another profile came through in their place.
    EXPECT_EQ(Profile("A219").ReadString(StreamSection, "Years", ""), "1994-95");
    EXPECT_NE(Profile("A219").ReadString(StreamSection, "Engines", "").find("L19"), std::string::npos);
}

TEST(StreamProfilesTrucks, MacrosSendTheRequestsOfEachStream)
{
    // The two requests differ by one in the message byte, so their check bytes differ by one the
    // other way: $F5 + $57 + $01 + $00 ends in $4D and needs $B3, and with message 1 it ends in
    // $4E and needs $B2.
    const std::string f5m0 = "$F5,$57,$01,$00,$B3", f5m1 = "$F5,$57,$01,$01,$B2";
    // Six frames show A220 going through its two messages three times, and the streams of one
    // message repeating a single request. The clear and normal mode macros send one frame and end,
    // so their lists have one entry.
    const struct {
        const char *profile;
        const char *macro;
        std::vector<std::string> frames;   // the first 6 (all when fewer)
    } cases[] = {
        {"A138", "Data_Stream", std::vector<std::string>(6, "$F4,$57,$01,$00,$B4")},
        {"A138", "Clear_Malf_Codes", {"$F4,$56,$0A,$AC"}},
        {"A138", "Normal_Mode", {"$F4,$56,$00,$B6"}},
        {"A201", "Data_Stream", std::vector<std::string>(6, "$F4,$57,$01,$00,$B4")},
        {"A201", "Clear_Malf_Codes", {"$F4,$56,$0A,$AC"}},
        {"A204", "Data_Stream", std::vector<std::string>(6, f5m0)},
        {"A204", "Message_0", {f5m0}},
        {"A204", "Clear_Malf_Codes", {"$F5,$56,$0A,$AB"}},
        {"A204", "Normal_Mode", {"$F5,$56,$00,$B5"}},
        {"A219", "Normal_Mode", {"$F4,$56,$00,$B6"}},
        {"A220", "Data_Stream", {f5m0, f5m1, f5m0, f5m1, f5m0, f5m1}},
        {"A220", "Message_1", {f5m1}},
        {"A220", "Clear_Malf_Codes", {"$F5,$56,$0A,$AB"}},
    };
    // The limit here and the length of the repeated lists above have to be changed together.
    for (const auto &c : cases)
        EXPECT_EQ(Frames(c.profile, c.macro, 6), c.frames) << c.profile << " " << c.macro;

    // The typed command of each is message 0's request.
    for (const auto &[name, messages] : DataBytes) {
        // The same three profiles as those with the transmission side above. They are asked at
        // $F5, and the engine profiles at $F4.
        const bool transmission = name == "A204" || name == "A218" || name == "A220";
        EXPECT_EQ(Profile(name).ReadString("ALDL", "Command", ""),
                  transmission ? f5m0 : std::string("$F4,$57,$01,$00,$B4"))
            << name;
    }
}

// The keys of bytes count from 0, while the notes among the cases count words from 1: words 45-46
// are offsets 44 and 45.
struct ValueCase {
    const char *profile;
    std::optional<int> message;   // of the request the reply answers
    std::map<int, uint8_t> bytes;
    const char *value;
    std::optional<double> want;   // none: the reply does not carry it
};

// Profiles that share much of a list are tested where they part. The same bit 0x01 of byte 22
// reads as retarding in A217 and as not retarding in A201, and byte 55 is the knock retard in one
// and the air/fuel ratio in the other.
TEST(StreamProfilesTrucks, ValuesOfHandWorkedFrames)
{
    // FF E0 is -32 as a signed word, so the advance is -32 * 90 / 256 = -11.25 degrees; 80 00 and
    // 7F FF test both ends of the signed range. A204's output speed 1F 40 is 8000, at 8 counts per
    // rpm 1000. A220's adaptive cells count eighths, so 12 reads 1.5, where 12 in A218's cell
    // reads 3. For A220's shift A feedback, 0x0E sets the neighbouring bits and leaves bit 0
    // clear, and 0x01 does the reverse: the value is on when bit 0 is clear.
    const ValueCase cases[] = {
        // A217: words 45-46 signed, a retard of 32 counts; an advance; the 16-bit
        // reference period and the speed from it.
        {"A217", 0, {{44, 0xFF}, {45, 0xE0}}, "SparkAdvance", -32 * 90.0 / 256},
        {"A217", 0, {{44, 0x80}, {45, 0x00}}, "SparkAdvance", -32768 * 90.0 / 256},
        {"A217", 0, {{44, 0x00}, {45, 0x40}}, "SparkAdvance", 64 * 90.0 / 256},
        {"A217", 0, {{44, 0x7F}, {45, 0xFF}}, "SparkAdvance", 32767 * 90.0 / 256},
        {"A217", 0, {{55, 64}}, "KnockRetard", 64 * 45.0 / 256},
        {"A217", 0, {{22, 0x01}}, "SparkRetarding", 1},
        // A219: the same list, with the same fix.
        {"A219", 0, {{44, 0xFF}, {45, 0xE0}}, "SparkAdvance", -32 * 90.0 / 256},
        {"A219", 0, {{34, 0x03}, {35, 0xC0}}, "EngineSpeedV8", 65.536 * 15 / 960 * 1000},
        {"A219", 0, {{14, 128}}, "Coolant", 0.75 * 128 - 40},
        {"A219", 0, {{11, 0x00}}, "IacResetRequested", 1},
        // A201: word 56 is the air/fuel ratio; the advance flag reads 1 for advance;
        // the mode-4 bits; what A217 has there is gone.
        {"A201", 0, {{55, 147}}, "AirFuelRatio", 14.7},
        {"A201", 0, {{22, 0x01}}, "SparkRetarding", 0},
        {"A201", 0, {{22, 0x00}}, "SparkRetarding", 1},
        {"A201", 0, {{20, 0x10}}, "Mode4IdF4", 1},
        {"A201", 0, {{20, 0x08}}, "Mode4IdF5", 1},
        {"A201", 0, {{44, 0xFF}, {45, 0xE0}}, "SparkAdvance", -32 * 90.0 / 256},
        {"A201", 0, {{17, 80}}, "MAP", (80 + 28.06) / 2.71},
        // A204: its own words from 39 on.
        {"A204", std::nullopt, {{20, 0x2E}, {21, 0xE0}}, "EngineSpeed", 12000 / 8.0},
        {"A204", std::nullopt, {{38, 20}}, "RatioDelayTimer", 0.5},
        {"A204", std::nullopt, {{39, 10}}, "LastAdaptChange", 2.5},
        {"A204", std::nullopt, {{43, 20}}, "ShiftError34", 0.5},
        {"A204", std::nullopt, {{44, 255}}, "LastShiftAdaptable", 1},
        {"A204", std::nullopt, {{44, 0}}, "LastShiftAdaptable", 0},
        {"A204", std::nullopt, {{47, 0xFF}, {48, 0x38}}, "Slip", -200 / 8.0},
        {"A204", std::nullopt, {{63, 8}}, "Adapt4thCell3", 2},
        {"A204", std::nullopt, {{65, 0x01}}, "ShiftAFeedback", 1},
        {"A204", std::nullopt, {{67, 0x02}}, "BrakePressed", 1},
        {"A204", std::nullopt, {{68, 0x12}, {69, 0x34}}, "PromId", 0x1234},
        {"A204", std::nullopt, {{75, 0x1F}, {76, 0x40}}, "OutputSpeed", 1000},
        {"A204", std::nullopt, {{79, 0xA0}}, "TransTemp", 80},
        {"A204", std::nullopt, {{17, 0x04}}, "CurrentCode89", 1},
        // A220: message 0 to word 40 as A218, its own words after; message 1's 1/8 psi
        // cells; neither message's values in the other's reply.
        {"A220", 0, {{20, 0x2E}, {21, 0xE0}}, "EngineSpeed", 1500},
        {"A220", 0, {{39, 7}}, "AdaptModifier", 7},
        {"A220", 0, {{40, 0x02}}, "TransAbuse", 1},
        {"A220", 0, {{41, 0x08}}, "AdaptLongShift", 1},
        {"A220", 0, {{45, 0x00}, {46, 0x50}}, "Slip", 10},
        {"A220", 0, {{49, 0x80}}, "DiagnosticsRequested", 1},
        {"A220", 0, {{50, 0x0E}}, "ShiftAFeedbackOn", 1},
        {"A220", 0, {{50, 0x01}}, "ShiftAFeedbackOn", 0},
        {"A220", 0, {{53, 0x12}, {54, 0x34}}, "PromId", 0x1234},
        {"A220", 0, {{56, 0x04}}, "HotEngine", 1},
        {"A220", 0, {{60, 0x1F}, {61, 0x40}}, "OutputSpeed", 1000},
        {"A220", 0, {{64, 0xA0}}, "TransTemp", 80},
        {"A220", 1, {{0, 8}}, "Adapt2ndCell00", 1},
        {"A220", 1, {{33, 12}}, "Adapt3rdCell16", 1.5},
        {"A220", 1, {{35, 20}}, "LastAdaptChange", 2.5},
        {"A220", 0, {{0, 8}}, "Adapt2ndCell00", std::nullopt},
        {"A220", 1, {{55, 0xA0}}, "TransTemp", std::nullopt},
        // A138: two signed spark words, one-byte speeds, the A/F ratios.
        {"A138", 0, {{42, 0xFF}, {43, 0xC0}}, "SparkAdvance", -64 * 90.0 / 256},
        {"A138", 0, {{44, 0x01}, {45, 0x00}}, "SparkFromReference", 90},
        {"A138", 0, {{33, 32}}, "EngineSpeed", 800},
        {"A138", 0, {{16, 255}}, "ThrottleVolts", 5},
        {"A138", 0, {{17, 80}}, "MAP", (80 + 28.06) / 2.71},
        {"A138", 0, {{37, 160}}, "StartupCoolant", 80},
        {"A138", 0, {{38, 0x01}, {39, 0x02}}, "RunTime", 258},
        {"A138", 0, {{51, 0x01}, {52, 0x00}}, "AsyncPulseWidth", 256 / 65.536},
        {"A138", 0, {{55, 147}}, "AirFuelRatio", 14.7},
        {"A138", 0, {{58, 120}}, "TimeOutAirFuelRatio", 12},
        {"A138", 0, {{24, 0x02}}, "BrakePressed", 1},
        {"A138", 0, {{29, 0x02}}, "TransVeryHot", 1},
    };
    // Every profile of DataBytes is compiled once, before the cases, and A217 and A201 are used
    // again after them.
    std::map<std::string, TValues> loaded;
    for (const auto &[name, messages] : DataBytes)
        loaded[name].Compile(ReadValueLines(Profile(name)));
    for (const ValueCase &c : cases) {
        const TValues &values = loaded.at(c.profile);
        // The case's message is used twice: narrowed, as the request being answered, and as it
        // stands, to choose the size of the reply.
        ExpectValue(values, c.profile, c.value, Asked(c.message), Frame(c.profile, c.message, c.bytes), c.want);
    }

    // What A201 has not of its base A217: the knock retard (word 56 is the air/fuel
    // ratio) and the background RAM refresh bit.
    for (const char *name : {"KnockRetard", "RamRefreshInBackground"}) {
        // Looks for the name among the definitions and not in a decoded reply, because a value may
        // be defined and still be absent from one reply.
        const auto named = [&](const TValues &values) {
            return std::any_of(values.Defs().begin(), values.Defs().end(),
                               [&](const TValueDef &d) { return d.Name == name; });
        };
        // The name must exist in A217 first. Otherwise a misspelt or renamed value would be
        // missing from A201 as well, and the check after this one would pass without showing
        // anything.
        EXPECT_TRUE(named(loaded.at("A217"))) << name;
        EXPECT_FALSE(named(loaded.at("A201"))) << name;
    }
}

TEST(StreamProfilesTrucks, CodesOfHandWorkedFrames)
{
    // The same byte is given to related profiles to show where they differ: 0x04 in byte 7 is code
    // 36 in A217 and A219 but nothing in A201. A case with empty lists sets bits that must give no
    // code at all. Where two bits of one byte are set, as with 0x60 in A138's byte 10, both codes
    // must come out, here 58 and 59.
    const struct {
        const char *profile;
        std::optional<int> message;
        std::map<int, uint8_t> bytes;
        std::vector<int> codes;   // set, by number
        std::vector<std::string> texts;
    } cases[] = {
        {"A217", 0, {{7, 0x04}}, {36}, {"IAC THROTTLE KICKER FAILURE"}},
        {"A219", 0, {{7, 0x04}, {9, 0x20}}, {36, 51}, {"IAC THROTTLE KICKER FAILURE", "PROM ERROR"}},
        {"A201", 0, {{7, 0x04}}, {}, {}},   // code 36 is not used in 1993
        {"A201", 0, {{7, 0x80}, {5, 0x01}}, {21, 31}, {"THROTTLE POSITION HIGH", "GOVERNOR FAILURE"}},
        {"A204", std::nullopt, {{0, 0x01}, {16, 0x04}}, {21, 89}, {"THROTTLE POSITION HIGH", "MAXIMUM ADAPT LONG SHIFT"}},
        {"A204", std::nullopt, {{1, 0xFF}, {17, 0xFF}, {18, 0xFF}}, {}, {}},   // current words are no codes
        {"A220", 0, {{12, 0x80}, {10, 0x40}}, {58, 66}, {"TRANSMISSION TEMPERATURE HIGH", "3-2 DS QDM2/SOLENOID FAILURE"}},
        {"A220", 1, {{50, 0x80}, {12, 0x80}}, {}, {}},   // message 1 repeats the words; read in message 0
        {"A138", 0, {{11, 0x20}, {12, 0x01}}, {68, 83}, {"OVERDRIVE", "QDM FAULT"}},
        {"A138", 0, {{5, 0x1E}, {12, 0x70}, {13, 0x8B}}, {}, {}},   // codes GM gives no text
        {"A138", 0, {{10, 0x60}}, {58, 59}, {"TRANSMISSION TEMPERATURE HIGH", "TRANSMISSION TEMPERATURE LOW"}},
    };
    for (const auto &c : cases) {
        TCodes codes;
        codes.Compile(ReadCodeLines(Profile(c.profile)));
        // A new vector for each case, so no position from the case before can be counted again.
        std::vector<std::size_t> set;
        codes.Decode(1, Asked(c.message), Frame(c.profile, c.message, c.bytes), set);
        std::vector<int> numbers;
        std::vector<std::string> texts;
        // Each entry is an index into Defs(), from which the number and the text of the same code
        // are taken.
        for (std::size_t i : set) {
            numbers.push_back(codes.Defs()[i].Number);
            texts.push_back(codes.Defs()[i].Text);
        }
        // The expected numbers are in rising order, so the result is sorted before the two are
        // compared whole.
        std::sort(numbers.begin(), numbers.end());
        // -1 in the message marks a case that names no message, so it is not mistaken for message
        // 0.
        EXPECT_EQ(numbers, c.codes) << c.profile << " message " << c.message.value_or(-1);
        // The texts need only be present: the numbers above have already settled which codes are
        // set and how many.
        for (const std::string &t : c.texts)
            EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << c.profile << " " << t;
    }
}

// The cars of each stream, one line per row of GM's engine list.
TEST(StreamProfilesTrucks, CarsAsGmListsThem)
{
    // The lines are compared as text, spaces and semicolons included. A138's 1991 rows end in a
    // semicolon, which leaves the last field empty but still there.
    const struct {
        const char *profile;
        std::vector<std::string> cars;
    } cases[] = {
        {"A217",
         {"L03; 5.0 L TBI; H; 1994-95; C,K,G", "L05; 5.7 L TBI; K; 1994-95; C,K,G", "L35; 4.3 L CPI; W; 1994-95; S,T,M,L",
          "LB4; 4.3 L TBI; Z; 1994-95; G,M,L,S,T,C,K", "LB4; 4.3 L TBI; Z; 1994; C,K MANUAL TRANS."}},
        {"A219",
         {"LB4; 4.3 L TBI; Z; 1994-95; C,K,G,P", "L05; 5.7 L TBI; K; 1994-95; C,K,G,P,W-MD",
          "L19; 7.4 L TBI; N; 1994-95; C,K,G,P", "LB4; 4.3 L TBI; Z; 1994-95; C,K (HD) MANUAL TRANS.",
          "L19; 7.4 L TBI; N; 1994-95; C,K (HD) MANUAL TRANS."}},
        {"A201",
         {"L03; 5.0 L TBI; H; 1993; C,K,G", "L05; 5.7 L TBI; K; 1993; C,K,G", "L35; 4.3 L CPI; W; 1993; S,T,M,L",
          "LB4; 4.3 L TBI; Z; 1993; G,M,L,S,T,C,K"}},
        {"A220",
         {"LB4; 4.3 L TBI; Z; 1994-95; C,K,G,P", "L05; 5.7 L TBI; K; 1994-95; C,K,G,P",
          "L19; 7.4 L TBI; N; 1994-95; C,K,G,P", "L05; 5.7 L TBI; A; 1994-95; MEDIUM DUTY TRUCK"}},
        {"A138",
         {"LB4; 4.3 L TBI; Z; 1991;", "L05; 5.7 L TBI; K; 1991;", "L19; 7.4 L TBI; N; 1991;",
          "LB4; 4.3 L TBI; Z; 1992-93; C,K,P", "L05; 5.7 L TBI; K; 1992-93; C,K,G,P",
          "L19; 7.4 L TBI; N; 1992-93; C,K,G,P"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> cars;
        // The keys are read as Car1, Car2 and so on until one is absent or empty, so a profile has
        // to number its cars from 1 without a gap: with Car1 and Car3 alone, only the first would
        // be read.
        for (int n = 1;; ++n) {
            const std::string car = Profile(c.profile).ReadString(StreamSection, "Car" + std::to_string(n), "");
            if (car.empty())
                break;
            cars.push_back(car);
        }
        // Order and count both matter. A201 lists four cars and its base A217 five, so a fifth
        // line left over from the base would fail here.
        EXPECT_EQ(cars, c.cars) << c.profile;
    }
}

} // namespace
