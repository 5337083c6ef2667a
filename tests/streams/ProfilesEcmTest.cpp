// Stream profiles of the older port-injection ECMs: A028 and A059 (TPI with the
// hybrid ECM, device $80), A057 (2.8/3.1 L, device $F0), A115 (L98 Corvette, on
// A100) and A140 (3.1 L, the ECM the bus master).  Their macros send the
// requests GM's data lists give (mode 1 without a message number where the list
// has none), and their values and codes read hand-worked replies as GM's
// formulas and tables say.  Profiles are read as every front end reads them,
// so A059 and A115 hold their bases' lines.
#include "StreamFixture.h"
#include "Aldl.h"
#include "Codes.h"
#include "Definition.h"
#include "Detect.h"
#include "IniFile.h"
#include "Streams.h"
#include "Values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace stream_fixture;

// Each stream asks for one message of 63 data bytes; A115 and A140 name it
// message 0, the others send no message number.
const std::map<std::string, std::optional<int>> Asked = {
    {"A028", std::nullopt}, {"A059", std::nullopt}, {"A057", std::nullopt}, {"A115", 0}, {"A140", 0},
};
constexpr std::size_t DataBytes = 63;

TEST(StreamProfilesEcm, MacrosSendTheRequestsOfEachStream)
{
    const std::string tpi = "$80,$56,$01,$29";           // device $80, mode 1, no message number
    const std::string gmp4 = "$F0,$56,$01,$B9";          // device $F0, the same
    const std::string msg0 = "$F4,$57,$01,$00,$B4";
    const std::string silence = "$F4,$56,$08,$AE";
    const struct {
        const char *profile;
        const char *macro;
        std::vector<std::string> frames;   // the first 12 (all when fewer; none: no such macro)
    } cases[] = {
        {"A028", "Data_Stream", Repeated({tpi}, 12)},
        {"A028", "Clear_Malf_Codes", {}},   // the data list gives no other mode
        {"A028", "Normal_Mode", {}},
        {"A059", "Data_Stream", Repeated({tpi}, 12)},
        {"A057", "Data_Stream", Repeated({gmp4}, 12)},
        {"A057", "Normal_Mode", {"$F0,$56,$00,$BA"}},
        {"A057", "Clear_Malf_Codes", {}},   // no clear-codes mode in its list
        {"A115", "Data_Stream", Repeated({msg0}, 12)},
        {"A115", "Message_0", {msg0}},
        {"A115", "Clear_Malf_Codes", {"$F4,$56,$0A,$AC"}},
        {"A115", "Normal_Mode", {"$F4,$56,$00,$B6"}},
        // A140's ECM masters the link: mode 8 silences it before every request.
        {"A140", "Data_Stream", Repeated({silence, msg0}, 12)},
        {"A140", "Message_0", {silence, msg0}},
        {"A140", "Clear_Malf_Codes", {silence, "$F4,$56,$0A,$AC"}},
        {"A140", "Normal_Mode", {"$F4,$56,$09,$AD", "$F4,$56,$00,$B6"}},
    };
    for (const auto &c : cases) {
        const TProfileFile profile = LoadProfileFile(ProfilePath(c.profile));
        EXPECT_EQ(Frames(profile.Ini(), c.macro, 12), c.frames) << c.profile << " " << c.macro;
    }

    // The typed command is the data stream's request, checksum and all.
    const std::map<std::string, std::string> commands = {
        {"A028", tpi}, {"A059", tpi}, {"A057", gmp4}, {"A115", msg0}, {"A140", msg0}};
    for (const auto &[name, command] : commands) {
        const TProfileFile profile = LoadProfileFile(ProfilePath(name));
        EXPECT_EQ(profile.Ini().ReadString("ALDL", "Command", ""), command) << name;
    }
}

// A028 and A059 are the 160/8192-baud hybrid ECM: a run and --detect ask it
// only in the quiet after its 160-baud list, or the request misses the 50 ms
// it listens.  They ask mode 1 with no message number, the others message 0.
TEST(StreamProfilesEcm, TheHybridEcmIsAskedAsOne)
{
    const struct {
        const char *profile;
        bool hybrid;
        std::optional<uint8_t> message;
    } cases[] = {
        {"A028", true, std::nullopt}, {"A059", true, std::nullopt}, {"A057", false, std::nullopt},
        {"A115", false, 0},           {"A140", false, 0},
    };
    for (const auto &c : cases) {
        const TProfileFile profile = LoadProfileFile(ProfilePath(c.profile));
        TStreamProfile stream;
        stream.Name = c.profile;
        std::string why;
        const std::optional<TDetectStream> asked = DetectStreamOf(stream, profile.Ini(), why);
        ASSERT_TRUE(asked) << c.profile << ": " << why;
        EXPECT_EQ(asked->Hybrid, c.hybrid) << c.profile;
        EXPECT_EQ(asked->Message, c.message) << c.profile;
        EXPECT_EQ(asked->Length, 0x56 + DataBytes) << c.profile;
    }
}

// A reply's data: zeros, with some bytes set.
std::vector<uint8_t> Reply(std::map<int, uint8_t> set)
{
    std::vector<uint8_t> data(DataBytes, 0);
    for (const auto &[at, byte] : set)
        data.at(static_cast<std::size_t>(at)) = byte;
    return data;
}

std::optional<uint8_t> MessageOf(const std::string &profile)
{
    const std::optional<int> asked = Asked.at(profile);
    return asked ? std::optional<uint8_t>(static_cast<uint8_t>(*asked)) : std::nullopt;
}

struct ValueCase {
    const char *profile;
    std::map<int, uint8_t> bytes;   // data bytes: GM's word number less 1
    const char *value;
    double want;
};

TEST(StreamProfilesEcm, ValuesOfHandWorkedReplies)
{
    const ValueCase cases[] = {
        // A028: 25 rpm a count; word 10's volts are N/51; the reference period in
        // words 12-13 (not the 15-16 its formula names); signed spark advances in
        // words 39-40 and 41-42; the MAT table at and between its points; mass air
        // flow in words 36-37, word 38 (a second "LSB" in the list) not part of it;
        // word 24's steps above 128; bits that read 0 for "on".
        {"A028", {{10, 0x50}}, "EngineSpeed", 2000},
        {"A028", {{7, 160}}, "Coolant", 80},
        {"A028", {{9, 102}}, "ThrottleVolts", 2},
        {"A028", {{11, 0x01}, {12, 0x00}}, "ReferencePeriod", 256 * 15.26},
        {"A028", {{13, 55}, {14, 0xFF}}, "VehicleSpeed", 55},
        {"A028", {{16, 100}}, "O2", 444},
        {"A028", {{38, 0xFF}, {39, 0xF0}}, "SparkAdvance", -16 * 90.0 / 256},
        {"A028", {{38, 0x00}, {39, 0x40}}, "SparkAdvance", 22.5},
        {"A028", {{37, 0xFF}, {40, 0xFF}, {41, 0x00}}, "SparkFromReference", -90},
        {"A028", {{29, 24}}, "IntakeAir", 0},
        {"A028", {{29, 109}}, "IntakeAir", 40 + 6 * 5.0 / 13},
        {"A028", {{29, 255}}, "IntakeAir", 200},
        {"A028", {{35, 0x01}, {36, 0x2C}, {37, 0xFF}}, "MassAirFlow", 300},
        {"A028", {{28, 100}}, "MapVolts", 1.96},
        {"A028", {{23, 0x85}}, "IacCommandSteps", 5},
        {"A028", {{23, 0x05}}, "IacCommandSteps", 5},
        {"A028", {{23, 0x85}}, "IacCommandDirection", 1},
        {"A028", {{51, 0x0E}, {52, 0x10}}, "RunTime", 3600},
        {"A028", {{54, 0x00}}, "McuAcRequest", 1},
        {"A028", {{54, 0x80}}, "McuAcRequest", 0},
        {"A028", {{55, 0x01}}, "InDrive", 0},
        {"A028", {{55, 0xFE}}, "InDrive", 1},
        {"A028", {{54, 0x20}}, "TccLocked", 1},
        {"A028", {{58, 0x80}}, "OverdriveActive", 1},
        {"A028", {{61, 0x08}}, "LockedIn8192Mode", 1},
        {"A028", {{62, 0x80}}, "ClosedLoop", 1},
        {"A028", {{62, 0x7F}}, "ClosedLoop", 0},
        // A059: A028's list but for word 15 (a mode word), words 55, 56 and 59.
        {"A059", {{10, 0x50}}, "EngineSpeed", 2000},
        {"A059", {{13, 55}, {14, 0x20}}, "VehicleSpeed", 55},
        {"A059", {{14, 0x20}}, "VatsOk", 1},
        {"A059", {{54, 0x08}}, "PowerSteeringPressureHigh", 1},
        {"A059", {{55, 0x08}}, "PowerSteeringCramp", 1},
        {"A059", {{58, 0x01}}, "CarsEnabled", 1},
        {"A059", {{58, 0x40}}, "WaitSpeedReset", 1},
        {"A059", {{29, 255}}, "IntakeAir", 200},
        // A057: the reference period's count is 15.26 µs (its list says ms); cranking
        // speed N*4.6875; baro in kPa; the MAT table of descending counts; a single-byte
        // spark; bits that read 0 for "on".
        {"A057", {{10, 80}}, "EngineSpeed", 2000},
        {"A057", {{11, 0x00}, {12, 0x40}}, "CrankingSpeed", 300},
        {"A057", {{13, 0x01}, {14, 0x00}}, "ReferencePeriod", 256 * 15.26},
        {"A057", {{15, 160}}, "RefPulsesDelta", 2},
        {"A057", {{27, 244}}, "Baro", 272.06 / 2.71},
        {"A057", {{29, 124}}, "IntakeAir", 50.75},
        {"A057", {{29, 130}}, "IntakeAir", 50.75 - 6 * 6.0 / 16},
        {"A057", {{29, 0}}, "IntakeAir", 151},
        {"A057", {{29, 255}}, "IntakeAir", -34 - 3 * 6.0 / 4},
        {"A057", {{37, 0xFF}, {38, 0xE0}}, "SparkAdvance", -11.25},
        {"A057", {{39, 64}}, "SparkFromReference", 22.5},
        // Word 40 is "VALUE * 90/256", the two's-complement value of words 38-39:
        // $F0 is -16 counts.
        {"A057", {{39, 0xF0}}, "SparkFromReference", -16 * 90.0 / 256},
        {"A057", {{41, 0x03}, {42, 0xE8}}, "PulseWidth", 15.3},
        {"A057", {{45, 128}}, "KnockRetard", 45},
        {"A057", {{49, 100}}, "CatalystTemp", 600},
        {"A057", {{52, 0x00}}, "QdmFaultB", 1},
        {"A057", {{52, 0x02}}, "LowAcPressure", 0},
        {"A057", {{53, 0x10}}, "RoadSpeedFirstTime", 0},
        {"A057", {{53, 0x01}}, "SparkAdvancing", 1},
        {"A057", {{58, 0x01}}, "InDrive", 1},
        // A115: A100's list but for the MAT table (counts run the other way) and
        // word 56's bits 0 and 6.
        {"A115", {{10, 0x50}}, "EngineSpeed", 2000},
        {"A115", {{16, 100}}, "O2", 442},
        {"A115", {{38, 0xFF}, {39, 0xF0}}, "SparkAdvance", -16 * 90.0 / 256},
        {"A115", {{29, 152}}, "IntakeAir", 40},
        {"A115", {{29, 146}}, "IntakeAir", 40 + 6 * 5.0 / 13},
        {"A115", {{29, 255}}, "IntakeAir", -40},
        {"A115", {{29, 0}}, "IntakeAir", 200},
        {"A115", {{55, 0x00}}, "InDrive", 1},
        {"A115", {{55, 0x01}}, "InDrive", 0},
        {"A115", {{55, 0x40}}, "AcHeadPressureHigh", 1},
        {"A115", {{55, 0x00}}, "AcHeadPressureHigh", 0},
        // A140: cranking speed from a period; the reference period in ms; A/F N/10;
        // the MAT table; word 59's bits, three of them read 0 for "on".
        {"A140", {{6, 148}}, "Coolant", 71},
        {"A140", {{8, 128}}, "ThrottleVolts", 2.5},
        {"A140", {{11, 0x0C}, {12, 0x00}}, "CrankingSpeed", 320},
        {"A140", {{13, 0x10}, {14, 0x00}}, "ReferencePeriod", 62.5},
        {"A140", {{28, 80}}, "MAP", 108.06 / 2.71},
        {"A140", {{29, 231}}, "IntakeAir", 0},
        {"A140", {{29, 12}}, "IntakeAir", 150},
        {"A140", {{29, 6}}, "IntakeAir", 175},
        {"A140", {{37, 0xFF}, {38, 0xE0}}, "SparkAdvance", -11.25},
        {"A140", {{40, 147}}, "DesiredAirFuel", 14.7},
        {"A140", {{45, 128}}, "KnockRetard", 22.5},
        {"A140", {{47, 0x01}, {48, 0x00}}, "RunTime", 256},
        {"A140", {{49, 0}}, "CatalystTemp", 300},
        {"A140", {{52, 0x20}}, "HeatedWindshield", 0},
        {"A140", {{58, 0x00}}, "ParkNeutral", 1},
        {"A140", {{58, 0x01}}, "ParkNeutral", 0},
        {"A140", {{58, 0x40}}, "CruiseOn", 0},
        {"A140", {{58, 0x20}}, "FanRequest", 1},
        {"A140", {{58, 0x80}}, "AcRequest", 1},
        {"A140", {{62, 0x80}}, "ClosedLoop", 1},
    };
    std::map<std::string, TValues> loaded;
    for (const auto &[name, asked] : Asked)
        loaded[name].Compile(ReadValueLines(LoadProfileFile(ProfilePath(name)).Ini()));
    for (const ValueCase &c : cases) {
        const TValues &values = loaded.at(c.profile);
        ExpectValue(values, c.profile, c.value, MessageOf(c.profile), Reply(c.bytes), c.want);
    }
}

// What A059's list drops from A028's, and A028's from its own 160-baud list.
TEST(StreamProfilesEcm, ValuesTheListDoesNotHave)
{
    const struct {
        const char *profile;
        const char *value;
    } cases[] = {
        {"A059", "TccLocked"},     // word 55 bit 5: omitted from its software
        {"A059", "OverdriveOn"},   // word 59 is the CARS word, not the overdrive one
        {"A059", "FourthGear"},
    };
    for (const auto &c : cases) {
        TValues values;
        values.Compile(ReadValueLines(LoadProfileFile(ProfilePath(c.profile)).Ini()));
        for (const TValueDef &d : values.Defs())
            EXPECT_NE(d.Name, c.value) << c.profile;
    }
}

TEST(StreamProfilesEcm, CodesOfHandWorkedReplies)
{
    const struct {
        const char *profile;
        std::map<int, uint8_t> bytes;
        std::vector<int> codes;   // set, by number
        std::vector<std::string> texts;
    } cases[] = {
        // A028: word 5's codes on bits 0 to 7 (its list misprints them), word 6's as
        // the 8192-baud list numbers them; bits not in use and word 7 set nothing.
        {"A028", {{2, 0x20}}, {14}, {"COOLANT SENSOR HIGH"}},
        {"A028", {{4, 0x81}}, {36, 51}, {"BURNOFF DIAGNOSTICS", "PROM ERROR"}},
        {"A028", {{4, 0x22}}, {42, 46}, {"EST MONITOR ERROR", "VATS FAILED"}},
        {"A028", {{5, 0x80}}, {52}, {"CAL PACK MISSING"}},
        {"A028", {{2, 0x08}, {3, 0x31}, {5, 0x1F}, {6, 0xFF}}, {}, {}},
        // A059: code 46 is not implemented.
        {"A059", {{4, 0x02}}, {}, {}},
        {"A059", {{4, 0x04}, {3, 0x02}}, {34, 45}, {"MAF SENSOR LOW", "O2 SENSOR RICH"}},
        // A057
        {"A057", {{2, 0x01}}, {24}, {"VEHICLE SPEED SENSOR LOW"}},
        {"A057", {{4, 0x08}, {5, 0x80}}, {26, 56}, {"QDM FAULT", "CORROSIVITY/ ADD COOLANT"}},
        {"A057", {{3, 0x20}, {5, 0x0F}}, {}, {}},   // code 32 not used; bits 0-3 of word 6 unnamed
        // A115: A100's codes.
        {"A115", {{2, 0x80}, {5, 0x02}}, {12, 62}, {"NO REFERENCE PULSES", "OIL TEMPERATURE SENSOR HIGH"}},
        // A140
        {"A140", {{3, 0x20}, {5, 0x02}}, {32, 66}, {"EVRV/EGR", "A/C PRESSURE SENSOR FAIL"}},
        {"A140", {{4, 0x08}, {5, 0x8D}}, {}, {}},   // codes 26, 56, 64, 65, 67 not used
    };
    for (const auto &c : cases) {
        TCodes codes;
        codes.Compile(ReadCodeLines(LoadProfileFile(ProfilePath(c.profile)).Ini()));
        std::vector<std::size_t> set;
        EXPECT_TRUE(codes.Decode(1, MessageOf(c.profile), Reply(c.bytes), set)) << c.profile;
        std::vector<int> numbers;
        std::vector<std::string> texts;
        for (std::size_t i : set) {
            numbers.push_back(codes.Defs()[i].Number);
            texts.push_back(codes.Defs()[i].Text);
        }
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, c.codes) << c.profile;
        for (const std::string &t : c.texts)
            EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << c.profile << " " << t;
    }
}

} // namespace
