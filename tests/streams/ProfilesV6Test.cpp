// Stream profiles A172 (LT1 1992-93), A221 (3.8 L SFI), A269 (2.2/2.3 L) and
// A260 (3.1 L with 4T60E): their macros send the requests GM's data lists give,
// and their values and codes read hand-worked replies as GM's formulas and
// tables say.
#include "StreamFixture.h"
#include "Aldl.h"
#include "Codes.h"
#include "IniFile.h"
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

// Each message's data bytes, as GM's data lists give them (a stream without
// message numbers is listed as message 0).
const std::map<std::string, std::map<int, int>> DataBytes = {
    {"A172", {{0, 63}}},
    {"A221", {{0, 67}, {1, 67}}},
    {"A269", {{0, 63}, {1, 30}}},
    {"A260", {{0, 67}, {1, 34}, {2, 21}, {3, 4}, {4, 45}}},
};

TEST(StreamProfilesV6, MacrosSendTheRequestsOfEachStream)
{
    const struct {
        const char *profile;
        const char *macro;
        std::vector<std::string> frames;   // the first 12 (all when fewer)
    } cases[] = {
        {"A172", "Data_Stream", Repeated({"$F4,$57,$01,$00,$B4"}, 12)},
        {"A172", "Message_0", {"$F4,$57,$01,$00,$B4"}},
        {"A172", "Clear_Malf_Codes", {"$F4,$56,$0A,$AC"}},
        {"A172", "Normal_Mode", {"$F4,$56,$00,$B6"}},
        // A221 chatters: mode 8 quiets it before every cycle.
        {"A221", "Data_Stream", Repeated({"$F4,$56,$08,$AE", "$F4,$57,$01,$00,$B4", "$F4,$57,$01,$01,$B3"}, 12)},
        {"A221", "Message_1", {"$F4,$56,$08,$AE", "$F4,$57,$01,$01,$B3"}},
        {"A221", "Clear_Malf_Codes", {"$F4,$56,$08,$AE", "$F4,$56,$0A,$AC"}},
        {"A221", "Normal_Mode", {"$F4,$56,$09,$AD", "$F4,$56,$00,$B6"}},
        {"A269", "Data_Stream", Repeated({"$F4,$56,$08,$AE", "$F4,$57,$01,$00,$B4", "$F4,$57,$01,$01,$B3"}, 12)},
        {"A269", "Message_0", {"$F4,$56,$08,$AE", "$F4,$57,$01,$00,$B4"}},
        {"A269", "Clear_Malf_Codes", {"$F4,$56,$08,$AE", "$F4,$56,$0A,$AC"}},
        {"A269", "Normal_Mode", {"$F4,$56,$09,$AD", "$F4,$56,$00,$B6"}},
        // A260 is device $E4 and the link's master; messages 1 and 4 carry no values
        // and are left out of the cycle.
        {"A260", "Data_Stream",
         Repeated({"$E4,$56,$08,$BE", "$E4,$57,$01,$00,$C4", "$E4,$57,$01,$02,$C2", "$E4,$57,$01,$03,$C1"}, 12)},
        {"A260", "Message_1", {"$E4,$56,$08,$BE", "$E4,$57,$01,$01,$C3"}},
        {"A260", "Message_4", {"$E4,$56,$08,$BE", "$E4,$57,$01,$04,$C0"}},
        {"A260", "Clear_Malf_Codes", {"$E4,$56,$08,$BE", "$E4,$56,$0A,$BC"}},
        {"A260", "Normal_Mode", {"$E4,$56,$09,$BD", "$E4,$56,$00,$C6"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Frames(c.profile, c.macro, 12), c.frames) << c.profile << " " << c.macro;
}

// A reply's data: zeros, with some bytes set.
std::vector<uint8_t> Frame(const std::string &profile, std::optional<int> message, std::map<int, uint8_t> set)
{
    std::vector<uint8_t> data(static_cast<std::size_t>(DataBytes.at(profile).at(message.value_or(0))), 0);
    for (const auto &[at, byte] : set)
        data.at(static_cast<std::size_t>(at)) = byte;
    return data;
}

struct ValueCase {
    const char *profile;
    std::optional<int> message;   // of the request the reply answers
    std::map<int, uint8_t> bytes;
    const char *value;
    std::optional<double> want;   // none: the reply does not carry it
    double within = 0;            // a table's entry between its points: how near
};

TEST(StreamProfilesV6, ValuesOfHandWorkedFrames)
{
    const ValueCase cases[] = {
        // A172: 25 rpm a count; 16-bit periods; bits, some that read 0 for "on"; the
        // MAT, oil and A/C evaporator tables at and between their points.
        {"A172", 0, {{45, 0x50}}, "EngineSpeed", 2000},
        {"A172", 0, {{41, 0x01}, {42, 0x00}}, "ReferencePeriod", 256 / 65.536},
        {"A172", 0, {{59, 0x01}, {60, 0x00}}, "ReferencePeriodCopy", 256 / 65.536},
        {"A172", 0, {{55, 0x02}, {56, 0x0C}}, "LeftPulseWidth", 4},
        {"A172", 0, {{57, 0x02}, {58, 0x0C}}, "RightPulseWidth", 4},
        {"A172", 0, {{46, 0x01}, {47, 0x2C}}, "RunTime", 300},
        {"A172", 0, {{0, 0x12}, {1, 0x34}}, "PromId", 0x1234},
        {"A172", 0, {{21, 160}}, "Coolant", 80},
        {"A172", 0, {{19, 100}}, "AcPressure", 168.75},
        {"A172", 0, {{22, 80}}, "MAP", 108.06 / 2.71},
        {"A172", 0, {{23, 128}}, "ThrottleVolts", 2.5},
        {"A172", 0, {{48, 9}}, "KnockRetard", 4.5},
        {"A172", 0, {{28, 100}}, "LeftO2", 442},
        {"A172", 0, {{27, 0}}, "IntakeAir", 151.3},
        {"A172", 0, {{27, 128}}, "IntakeAir", 50},
        {"A172", 0, {{27, 200}}, "IntakeAir", 20, 0.1},
        {"A172", 0, {{27, 255}}, "IntakeAir", -38},
        {"A172", 0, {{25, 5}}, "OilTemp", 151.3},
        {"A172", 0, {{25, 17}}, "OilTemp", 151, 0.1},
        {"A172", 0, {{25, 242}}, "OilTemp", 0, 0.1},
        {"A172", 0, {{25, 255}}, "OilTemp", -37.1},
        {"A172", 0, {{44, 0}}, "AcEvaporator", 52.5},
        {"A172", 0, {{44, 143}}, "AcEvaporator", -0.3, 0.2},
        {"A172", 0, {{44, 200}}, "AcEvaporator", -20, 0.2},
        {"A172", 0, {{44, 255}}, "AcEvaporator", -39.8},
        {"A172", 0, {{18, 0x80}}, "ClosedLoop", 1},
        {"A172", 0, {{18, 0x7F}}, "ClosedLoop", 0},
        {"A172", 0, {{10, 0x00}}, "In4th", 1},
        {"A172", 0, {{10, 0x04}}, "In4th", 0},
        {"A172", 0, {{10, 0x7F}}, "TractionControlActive", 1},
        {"A172", 0, {{12, 0x20}}, "AcClutchOn", 0},
        {"A172", 0, {{12, 0xDF}}, "AcClutchOn", 1},
        {"A172", 0, {{16, 0x40}}, "Malf43cPresent", 1},
        // Word 12 bit 4 is GM's "SXR TRANSMISSION ENABLED", not the skip shift (CARS, word 10).
        {"A172", 0, {{11, 0x10}}, "SxrTransmissionEnabled", 1},
        {"A172", 0, {{11, 0xEF}}, "SxrTransmissionEnabled", 0},
        // A221: speed from the reference period, a signed spark advance, slip with an
        // offset, bits read inverted, flag words as values; each message's own bytes.
        {"A221", 0, {{6, 0x04}, {7, 0x00}}, "EngineSpeed", 1280},
        {"A221", 0, {{6, 0x04}, {7, 0x00}}, "ReferencePeriod", 15.625},
        {"A221", 0, {{10, 0x0C}, {11, 0x80}}, "Airflow", 25},
        {"A221", 0, {{13, 0xFF}, {14, 0x01}}, "Spark", -90},
        {"A221", 0, {{13, 0x00}, {14, 0x33}}, "Spark", 18},
        {"A221", 0, {{16, 17}}, "KnockRetard", 3},
        {"A221", 0, {{41, 100}}, "TccSlip", -55},
        {"A221", 0, {{56, 160}}, "TransTemp", 80},
        {"A221", 0, {{3, 20}}, "IntakeAir", -25},
        {"A221", 0, {{51, 60}}, "TurbineTorque", 120},
        {"A221", 0, {{65, 0x01}, {66, 0x00}}, "BasePulseWidth", 3.90625},
        {"A221", 0, {{35, 0x00}}, "In3rd", 1},
        {"A221", 0, {{35, 0x04}}, "In3rd", 0},
        {"A221", 0, {{53, 0xDF}}, "Qdm2Fault", 1},
        {"A221", 0, {{44, 0x40}}, "CruiseBrakePressed", 0},
        {"A221", 0, {{39, 0x80}}, "RangePark", 1},
        {"A221", 0, {{57, 0x01}}, "ActiveCode123", 1},
        {"A221", 0, {{64, 0x80}}, "ActiveCode484", 1},
        {"A221", 1, {{4, 0x07}, {5, 0xD0}}, "TurbineSpeed", 2000},
        {"A221", 1, {{36, 0x00}, {37, 0x64}}, "MisfireTestsFailed", 50},
        {"A221", 1, {{40, 200}}, "HighestRpm", 2500},
        {"A221", 1, {{7, 0x20}}, "Cylinder6Misfiring", 1},
        {"A221", 1, {{23, 0x08}}, "LastCycleCode300", 1},
        {"A221", 1, {{47, 0x08}}, "TripCounter503High", 1},
        {"A221", 1, {{48, 0x40}}, "ImReadyCode420", 1},
        {"A221", 1, {{65, 0x01}, {66, 0x02}}, "EgrMapTestFailures", 258},
        {"A221", 1, {{2, 160}}, "Coolant", std::nullopt},
        {"A221", 1, {{57, 0x01}}, "ActiveCode123", std::nullopt},
        {"A221", 0, {{4, 0x07}, {5, 0xD0}}, "TurbineSpeed", std::nullopt},
        // A269: the two pull-up tables of the coolant and air sensors; the word GM
        // numbers twice (37) in its place; message 1's own last word.
        {"A269", 0, {{11, 0x03}, {12, 0x20}}, "EngineSpeed", 800},
        {"A269", 0, {{38, 0xFF}, {39, 0x80}}, "Spark", -45},
        {"A269", 0, {{38, 0x00}, {39, 0x40}}, "Spark", 22.5},
        {"A269", 0, {{44, 0x03}, {45, 0x00}}, "BasePulseWidth", 768 / 196.608},
        {"A269", 0, {{40, 160}}, "Coolant", 80},
        {"A269", 0, {{41, 60}}, "IntakeAir", 5},
        {"A269", 0, {{8, 100}}, "StartupCoolant", 35},
        {"A269", 0, {{16, 100}}, "O2", 442},
        {"A269", 0, {{37, 16}}, "LowOctaneRetard", 5.625},
        {"A269", 0, {{43, 32}}, "KnockRetard", 5.625},
        {"A269", 0, {{46, 147}}, "AirFuelTarget", 14.7},
        {"A269", 0, {{50, 245}}, "AcPressure", 450},
        {"A269", 0, {{50, 15}}, "AcPressure", 0},
        {"A269", 0, {{24, 80}}, "MAP", 108.06 / 2.71},
        {"A269", 0, {{36, 0x01}}, "ParkNeutral", 1},
        {"A269", 0, {{36, 0x01}}, "TccDutyCycle", 0},
        {"A269", 0, {{47, 0x01}}, "CoolantPullup4k", 1},
        {"A269", 0, {{7, 4}}, "CoolantTable4k", 137.8, 0.4},
        {"A269", 0, {{7, 10}}, "CoolantTable4k", 102.5, 0.4},
        {"A269", 0, {{7, 100}}, "CoolantTable4k", 26.8, 0.4},
        {"A269", 0, {{7, 175}}, "CoolantTable4k", 2, 0.4},
        {"A269", 0, {{7, 255}}, "CoolantTable4k", -40, 0.4},
        {"A269", 0, {{7, 10}}, "CoolantTable348", 151.3, 0.4},
        {"A269", 0, {{7, 120}}, "CoolantTable348", 80.8, 0.4},
        {"A269", 0, {{28, 31}}, "IntakeAirTable348", 149.8, 0.4},
        {"A269", 0, {{28, 200}}, "IntakeAirTable348", 41.8, 0.4},
        {"A269", 0, {{28, 243}}, "IntakeAirTable348", 0.5, 0.4},
        {"A269", 0, {{28, 150}}, "IntakeAirTable4k", 10.3, 0.4},
        {"A269", 1, {{29, 25}}, "MilesSinceNvmFailure", 100},
        {"A269", 0, {{29, 25}}, "MilesSinceNvmFailure", std::nullopt},
        {"A269", 1, {{0, 160}}, "Coolant", std::nullopt},
        // A260: the air temperature table; signed spark and slip; inverted bits;
        // message 2's current codes as values and message 3's synchronous period.
        {"A260", 0, {{12, 0x04}, {13, 0x00}}, "EngineSpeed", 1280},
        {"A260", 0, {{12, 0x04}, {13, 0x00}}, "ReferencePeriod", 15.625},
        {"A260", 0, {{0, 0x01}, {1, 0x2C}}, "RunTime", 300},
        {"A260", 0, {{4, 0}}, "IntakeAir", -35.1},
        {"A260", 0, {{4, 24}}, "IntakeAir", 0, 0.1},
        {"A260", 0, {{4, 100}}, "IntakeAir", 39.1, 0.1},
        {"A260", 0, {{4, 200}}, "IntakeAir", 86.2, 0.1},
        {"A260", 0, {{4, 255}}, "IntakeAir", 146},
        {"A260", 0, {{32, 0xFF}, {33, 0xC0}}, "Spark", -22.5},
        {"A260", 0, {{48, 0xFF}, {49, 0xF0}}, "TccSlip", -2},
        {"A260", 0, {{48, 0x01}, {49, 0x00}}, "TccSlip", 32},
        {"A260", 0, {{20, 0x02}, {21, 0x00}}, "BasePulseWidth", 7.8125},
        {"A260", 0, {{40, 100}}, "AcPressure", 168.75},
        {"A260", 0, {{9, 160}}, "TransTemp", 80},
        {"A260", 0, {{16, 64}}, "KnockRetard", 11.25},
        {"A260", 0, {{39, 64}}, "EngineSpeedFiltered", 800},
        {"A260", 0, {{19, 147}}, "AirFuelRatio", 14.7},
        {"A260", 0, {{41, 0x00}}, "AcClutchEnabled", 1},
        {"A260", 0, {{41, 0x01}}, "AcClutchEnabled", 0},
        {"A260", 0, {{43, 0x00}}, "InjectorFaultLine", 1},
        {"A260", 0, {{43, 0x20}}, "InjectorFaultLine", 0},
        // Word 37 bit 2: "0 = QDM INJECTOR FAULT" in message 0's own list.
        {"A260", 0, {{36, 0x00}}, "QdmInjectorFault", 1},
        {"A260", 0, {{36, 0xFB}}, "QdmInjectorFault", 1},
        {"A260", 0, {{36, 0x04}}, "QdmInjectorFault", 0},
        {"A260", 0, {{36, 0x20}}, "AcClutchRelay", 1},
        {"A260", 0, {{14, 0x40}}, "RangePark", 1},
        {"A260", 2, {{12, 0x01}}, "CurrentCode36", 1},
        {"A260", 2, {{13, 0x01}}, "CurrentCode13", 1},
        {"A260", 2, {{0, 7}}, "MalfunctionCounter", 7},
        {"A260", 3, {{0, 3}}, "FiringCylinder", 3},
        {"A260", 3, {{1, 0x08}, {2, 0x00}}, "ReferencePeriodSync", 31.25},
        {"A260", 3, {{1, 0x08}, {2, 0x00}}, "EngineSpeedSync", 640},
        {"A260", 0, {{1, 0x08}, {2, 0x00}}, "EngineSpeedSync", std::nullopt},
        {"A260", 2, {{12, 0x04}, {13, 0x00}}, "EngineSpeed", std::nullopt},
        {"A260", 0, {{12, 0x01}}, "CurrentCode36", std::nullopt},
    };
    std::map<std::string, TValues> loaded;
    for (const auto &[name, messages] : DataBytes)
        loaded[name].Compile(ReadValueLines(TIniFile(ProfilePath(name))));
    for (const ValueCase &c : cases) {
        const TValues &values = loaded.at(c.profile);
        const auto message = c.message ? std::optional<uint8_t>(static_cast<uint8_t>(*c.message)) : std::nullopt;
        ExpectValue(values, c.profile, c.value, message, Frame(c.profile, c.message, c.bytes), c.want, c.within);
    }
}

TEST(StreamProfilesV6, CodesOfHandWorkedFrames)
{
    const struct {
        const char *profile;
        std::optional<int> message;
        std::map<int, uint8_t> bytes;
        std::vector<int> codes;   // set, by number
        std::vector<std::string> texts;
    } cases[] = {
        {"A172", 0, {{2, 0x20}}, {14}, {"COOLANT SENSOR HIGH TEMPERATURE"}},
        {"A172", 0, {{2, 0x80}, {4, 0x01}, {6, 0x01}}, {12, 51, 72}, {"NO REFERENCE PULSES", "PROM ERROR", "GEAR SWITCH FAILURE"}},
        {"A172", 0, {{5, 0x28}, {7, 0xFF}}, {}, {}},   // codes 56 and 54 not in use; a mode word
        {"A172", 0, {{5, 0x40}}, {53}, {"SYSTEM VOLTAGE PROBLEM"}},
        // A221: message 1's history words; GM's misprinted numbers of word 6 read as the active word's.
        {"A221", 1, {{8, 0x01}}, {123}, {"THROTTLE POSITION HIGH"}},
        {"A221", 1, {{13, 0xC8}}, {257, 562, 626}, {"VATS FAILURE", "BOOST CONTROL FAILURE (OVERBOOST)", "VAC MALFUNCTION"}},
        {"A221", 1, {{14, 0x40}, {16, 0xFF}}, {}, {}},   // a bit not in use; last cycle's flags
        {"A221", 0, {{57, 0xFF}}, {}, {}},               // the active words are values
        {"A269", 0, {{4, 0x10}, {5, 0x40}}, {51, 72}, {"PROM ERROR", "VATS/SERIAL DATA LOSS"}},
        {"A269", 0, {{2, 0x81}}, {24}, {"VEHICLE SPEED SENSOR"}},   // bit 7: code 17 not intermittent
        {"A269", 0, {{3, 0x01}, {5, 0x89}}, {}, {}},                 // a flag of code 15; bits not in use
        {"A269", 1, {{2, 0xFF}}, {}, {}},
        {"A260", 2, {{2, 0x01}}, {36}, {"IC 24X SIGNAL ERROR"}},
        {"A260", 2, {{3, 0x51}}, {13, 44, 45}, {"HO2S ERROR", "SYSTEM LEAN", "SYSTEM RICH"}},
        {"A260", 2, {{9, 0x80}, {10, 0x04}}, {85, 86}, {"PROM ERROR", "A/D ERROR"}},
        {"A260", 2, {{1, 0x0F}, {12, 0xFF}, {20, 0xFF}}, {}, {}},   // bits not in use; current words
        {"A260", 0, {{2, 0x01}}, {}, {}},
    };
    for (const auto &c : cases) {
        TCodes codes;
        codes.Compile(ReadCodeLines(TIniFile(ProfilePath(c.profile))));
        std::vector<std::size_t> set;
        const auto message = c.message ? std::optional<uint8_t>(static_cast<uint8_t>(*c.message)) : std::nullopt;
        codes.Decode(1, message, Frame(c.profile, c.message, c.bytes), set);
        std::vector<int> numbers;
        std::vector<std::string> texts;
        for (std::size_t i : set) {
            numbers.push_back(codes.Defs()[i].Number);
            texts.push_back(codes.Defs()[i].Text);
        }
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, c.codes) << c.profile << " message " << c.message.value_or(-1);
        for (const std::string &t : c.texts)
            EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << c.profile << " " << t;
    }
}

} // namespace
