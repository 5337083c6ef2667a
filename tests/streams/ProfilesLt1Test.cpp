// The LT1 family's stream profiles (A223, A274, A276): read as every front
// end reads them (A276 built on A274, whole), their macros send GM's requests,
// and their values and codes (A223's OBD-II codes by their letters) read
// replies worked out by hand from GM's data lists.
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
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace stream_fixture;

// Each message's data bytes, as GM's data lists give them.
const std::map<std::string, std::map<int, int>> DataBytes = {
    {"A223", {{0, 60}, {1, 46}, {2, 53}, {4, 45}, {5, 97}, {6, 38}}},
    {"A274", {{0, 60}, {1, 46}, {2, 53}, {4, 45}, {6, 38}}},
    {"A276", {{0, 60}, {1, 46}, {2, 53}, {4, 45}, {6, 38}}},
};

// A reply's data: zeros, with some bytes set.
std::vector<uint8_t> Frame(const std::string &profile, int message, const std::map<int, uint8_t> &set)
{
    std::vector<uint8_t> data(static_cast<std::size_t>(DataBytes.at(profile).at(message)), 0);
    for (const auto &[at, byte] : set)
        data.at(static_cast<std::size_t>(at)) = byte;
    return data;
}

TEST(StreamProfilesLt1, EachStatesGmsLengthsSideAndCars)
{
    const std::map<std::string, std::vector<TCar>> cars = {
        {"A223", {{"LT1", "5.7 L SFI", "P", "1994-95", "1Y AUTOMATIC TRANSMISSION"}}},
        {"A274", {{"LT1", "5.7 L SFI", "P", "1994-95", "1,2F AUTOMATIC TRANSMISSION"}}},
        {"A276", {{"LT1", "5.7 L SFI", "P", "1994-95", "1,4B 6D"}, {"L99", "4.3 L SFI", "W", "1994-95", "1B"}}},
    };
    for (const auto &[name, messages] : DataBytes) {
        SCOPED_TRACE(name);
        const TIniFile &ini = Profile(name);
        EXPECT_EQ(ini.ReadString(StreamSection, "Name", ""), name);
        EXPECT_EQ(ini.ReadString(StreamSection, "Years", ""), "1994-95");
        TReplyLengths lengths;
        ASSERT_NO_THROW(lengths = ReadReplyLengths(ini));
        ASSERT_EQ(lengths.Size(), messages.size());
        for (const auto &[message, bytes] : messages) {
            const TReplyLength *stated = lengths.Find(1, static_cast<uint8_t>(message));
            ASSERT_NE(stated, nullptr) << "message " << message;
            EXPECT_EQ(stated->Length, 0x56 + bytes) << "message " << message;
        }
        const std::optional<TStreamProfile> found = FindStream(name, {STREAMS_SOURCE});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->Side, TStreamSide::Engine);
        EXPECT_EQ(found->Cars, cars.at(name));
    }
}

TEST(StreamProfilesLt1, MacrosSendTheRequestsOfEachStream)
{
    // A223's text gives no silence request (modes 8 and 9): its cycle is the
    // five messages with values, message 4 (text only) left to Message_4.
    const std::string a223[] = {"$F4,$57,$01,$00,$B4", "$F4,$57,$01,$01,$B3", "$F4,$57,$01,$02,$B2",
                                "$F4,$57,$01,$05,$AF", "$F4,$57,$01,$06,$AE"};
    const std::string silence = "$F4,$56,$08,$AE";
    const std::string a274[] = {silence, a223[0], a223[1], a223[2], a223[4]};
    const std::vector<std::string> a274Cycle = {a274[0], a274[1], a274[2], a274[3], a274[4], a274[0],
                                                a274[1], a274[2], a274[3], a274[4], a274[0], a274[1]};
    const struct {
        const char *profile;
        const char *macro;
        std::vector<std::string> frames;   // the first 12 (all when fewer)
    } cases[] = {
        {"A223", "Data_Stream",
         {a223[0], a223[1], a223[2], a223[3], a223[4], a223[0], a223[1], a223[2], a223[3], a223[4], a223[0], a223[1]}},
        {"A223", "Message_4", {"$F4,$57,$01,$04,$B0"}},
        {"A223", "Message_5", {"$F4,$57,$01,$05,$AF"}},
        {"A223", "Clear_Malf_Codes", {"$F4,$56,$0A,$AC"}},
        {"A223", "Normal_Mode", {"$F4,$56,$00,$B6"}},
        {"A274", "Data_Stream", a274Cycle},
        {"A274", "Message_4", {silence, "$F4,$57,$01,$04,$B0"}},
        {"A276", "Data_Stream", a274Cycle},
        {"A276", "Message_4", {silence, "$F4,$57,$01,$04,$B0"}},
        {"A276", "Clear_Malf_Codes", {silence, "$F4,$56,$0A,$AC"}},
        {"A276", "Normal_Mode", {"$F4,$56,$09,$AD", "$F4,$56,$00,$B6"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Frames(c.profile, c.macro, 12), c.frames) << c.profile << " " << c.macro;
    for (const char *name : {"A223", "A274", "A276"})
        EXPECT_EQ(Profile(name).ReadString("ALDL", "Command", ""), "$F4,$57,$01,$00,$B4") << name;
}

// The cycle asks for exactly the messages whose replies carry a value or a
// code: none is left unread, and none that gives nothing takes the wire's time.
TEST(StreamProfilesLt1, TheCycleAsksForEveryMessageWithValuesAndNoOther)
{
    for (const auto &[name, messages] : DataBytes) {
        SCOPED_TRACE(name);
        TValues values;
        values.Compile(ReadValueLines(Profile(name)));
        TCodes codes;
        codes.Compile(ReadCodeLines(Profile(name)));
        std::set<int> read;
        for (const TValueDef &d : values.Defs())
            read.insert(d.Message.value());
        for (const TCodeDef &d : codes.Defs())
            read.insert(d.Message.value());
        std::set<int> asked;
        for (const std::string &frame : Frames(name, "Data_Stream", 24))
            if (frame.starts_with("$F4,$57,$01,"))
                asked.insert(std::stoi(frame.substr(13, 2), nullptr, 16));
        EXPECT_EQ(asked, read);
        EXPECT_FALSE(read.contains(4)) << "message 4 is text only";
        EXPECT_EQ(read.size() + 1, messages.size());
    }
}

struct ValueCase {
    const char *profile;
    int message;                  // of the request the reply answers
    std::map<int, uint8_t> bytes;
    const char *value;
    std::optional<double> want;   // none: the reply does not carry it
};

TEST(StreamProfilesLt1, ValuesOfHandWorkedFrames)
{
    const ValueCase cases[] = {
        // A223 message 0: words 18-19 a 16-bit period (1440: 2949120/1440 rpm), word 24 the
        // oil temperature (.8N - 40), word 36 the right rear O2 sensor, word 9's bit 7.
        {"A223", 0, {{17, 0x05}, {18, 0xA0}}, "EngineSpeed", 2048},
        {"A223", 0, {{17, 0x05}, {18, 0xA0}}, "ReferencePeriod", 1440 * 0.005078},
        {"A223", 0, {{23, 200}}, "OilTemp", 120},
        {"A223", 0, {{23, 0}}, "OilTemp", -40},
        {"A223", 0, {{22, 148}}, "Coolant", 71},
        {"A223", 0, {{35, 100}}, "RightRearO2", 444},
        {"A223", 0, {{8, 0x80}}, "CruiseActive", 1},
        {"A223", 0, {{8, 0x7F}}, "CruiseActive", 0},
        {"A223", 0, {{45, 0x80}, {46, 0x00}}, "Airflow", 256},
        // Message 1: the current adaptive modifier at message 6's scale, (N*.125)-16;
        // a signed slip; a 16-bit duty cycle; a bit of word 42.
        {"A223", 1, {{17, 136}}, "AdaptModifier", 1},
        {"A223", 1, {{17, 0}}, "AdaptModifier", -16},
        {"A223", 1, {{21, 0xFF}, {22, 0xF8}}, "Slip", -1},
        {"A223", 1, {{21, 0x01}, {22, 0x00}}, "Slip", 32},
        {"A223", 1, {{33, 0x40}, {34, 0x00}}, "TccDutyCycle", 25},
        {"A223", 1, {{41, 0x40}}, "AdaptHotMode", 1},
        {"A223", 1, {{16, 3}}, "CommandedGear", 4},
        // Message 2: word 25, the ratio; word 6 bit 3 flags code 70 as new.
        {"A223", 2, {{24, 37}}, "EngineToVehicleSpeedRatio", 37},
        {"A223", 2, {{5, 0x08}}, "NewCode70", 1},
        // Message 5: the OBD-II flag words; trip counters low byte first (words 31,
        // 32: 0x1234); the counts high byte first; one byte.
        {"A223", 5, {{0, 0x80}}, "LastCycleP0155", 1},
        {"A223", 5, {{0, 0x7F}}, "LastCycleP0155", 0},
        {"A223", 5, {{7, 0x40}}, "ActiveP0153", 1},
        {"A223", 5, {{12, 0x01}}, "MilRequestP0116", 1},
        {"A223", 5, {{26, 0x20}}, "TestDoneP0151", 1},
        {"A223", 5, {{46, 0x08}}, "KeyOnFaultP1158", 1},
        {"A223", 5, {{52, 0x80}}, "KeyOnPassP0420", 1},
        {"A223", 5, {{63, 0x02}}, "LatchedP0175", 1},
        {"A223", 5, {{30, 0x34}, {31, 0x12}}, "TripCounter1", 0x1234},
        {"A223", 5, {{40, 0x01}, {41, 0x02}}, "TripCounter6", 0x0201},
        {"A223", 5, {{64, 0x01}, {65, 0x00}}, "CatalystPasses", 256},
        {"A223", 5, {{90, 0x00}, {91, 0x07}}, "O2ShiftRichFailsR2", 7},
        {"A223", 5, {{92, 77}}, "CatalystEwmaMax", 77},
        {"A223", 5, {{95, 0x80}, {96, 0x01}}, "Bank2AdaptiveSum", 32769},
        // Message 6: a 2nd gear cell and the current modifier, (N*.125)-16.
        {"A223", 6, {{4, 144}}, "Adapt2ndCell04", 2},
        {"A223", 6, {{36, 128}}, "AdaptModifierPressure", 0},
        // Each value only from its own message's reply.
        {"A223", 2, {{23, 200}}, "OilTemp", std::nullopt},
        {"A223", 2, {{0, 0x80}}, "LastCycleP0155", std::nullopt},
        {"A223", 4, {{0, 0x80}}, "LastCycleP0155", std::nullopt},
        {"A223", 1, {{17, 136}}, "AdaptModifierPressure", std::nullopt},
        // Message 0's other numbers, one reply each, high byte first where GM marks MSB.
        {"A223", 0, {{19, 64}}, "RpmVariation", 6.25},                  // word 20: % = N/10.24
        {"A223", 0, {{20, 80}}, "DesiredIdle", 1000},                   // word 21: RPM = 12.5N
        {"A223", 0, {{21, 32}}, "EngineSpeedCoarse", 800},              // word 22: 25 rpm a count
        {"A223", 0, {{24, 80}}, "IntakeAir", 20},                       // word 25: .75N - 40
        {"A223", 0, {{26, 100}}, "AcPressure", 168.35},                 // word 27: 1.833N - 14.95
        {"A223", 0, {{27, 0}}, "MAP", 28.06 / 2.71},                    // word 28: (N + 28.06)/2.71
        {"A223", 0, {{28, 51}}, "ThrottleVolts", 1},                    // word 29: 5N/255
        {"A223", 0, {{29, 51}}, "Throttle", 20},                        // word 30: N/2.55
        {"A223", 0, {{30, 138}}, "IgnitionVoltage", 13.8},              // word 31: N/10
        {"A223", 0, {{31, 243}}, "Baro", 271.06 / 2.71},                // word 32
        {"A223", 0, {{32, 100}}, "LeftO2", 444},                        // word 33: 4.44N
        {"A223", 0, {{33, 200}}, "RightO2", 888},                       // word 34
        {"A223", 0, {{36, 17}}, "BlmCell", 17},                         // word 37
        {"A223", 0, {{37, 128}, {38, 130}}, "RightBlm", 130},           // word 39
        {"A223", 0, {{40, 126}}, "RightIntegrator", 126},               // word 41
        {"A223", 0, {{41, 0x01}, {42, 0x00}}, "LeftPulseWidth", 3.90625},   // words 42-43: N/65.536
        {"A223", 0, {{43, 0x00}, {44, 0x01}}, "RightPulseWidth", 1 / 65.536},
        {"A223", 0, {{47, 255}}, "PurgeDutyCycle", 100},                // word 48
        {"A223", 0, {{48, 40}}, "IacPosition", 40},                     // word 49
        {"A223", 0, {{50, 22}}, "Spark", 22},                           // word 51
        {"A223", 0, {{51, 32}}, "KnockRetard", 2},                      // word 52: N/16
        {"A223", 0, {{52, 0x01}, {53, 0x02}}, "KnockCounts", 258},      // words 53-54
        {"A223", 0, {{55, 51}}, "EgrDutyCycle", 20},                    // word 56
        {"A223", 0, {{57, 65}}, "VehicleSpeed", 65},                    // word 58
        {"A223", 0, {{58, 0x01}, {59, 0x2C}}, "RunTime", 300},          // words 59-60
        // Message 1's other numbers.
        {"A223", 1, {{5, 102}}, "TransThrottleVolts", 2},               // word 6: 5N/255
        {"A223", 1, {{7, 0x19}, {8, 0x00}}, "EngineSpeedFiltered", 800},    // words 8-9: N/8
        {"A223", 1, {{9, 121}}, "VehicleSpeedFiltered", 60.5},          // word 10: N/2
        {"A223", 1, {{10, 90}}, "TorqueSignalPressure", 90},            // word 11: PSI = N
        {"A223", 1, {{12, 64}}, "ForceMotorActual", 1.25},              // word 13: N/51.2
        {"A223", 1, {{15, 125}}, "TransIgnitionVoltage", 12.5},         // word 16
        {"A223", 1, {{18, 9}}, "AdaptCell", 9},                         // word 19
        {"A223", 1, {{20, 30}}, "ShiftError23", 0.75},                  // word 21: N/40
        {"A223", 1, {{24, 20}}, "ShiftTime23", 0.5},                    // word 25
        {"A223", 1, {{25, 0x12}, {26, 0x34}}, "TransPromId", 0x1234},   // words 26-27
        {"A223", 1, {{27, 255}}, "Downshift32DutyCycle", 100},          // word 28
        {"A223", 1, {{29, 0x10}, {30, 0x00}}, "OutputSpeed", 512},      // words 30-31: N/8
        {"A223", 1, {{31, 0}}, "CoolantFiltered", -40},                 // word 32
        // Message 6: the last 2nd gear cell (word 17).
        {"A223", 6, {{16, 112}}, "Adapt2ndCell16", -2},
        // A274: message 1's word 18 and message 6's word 37 are one word: one scale.
        {"A274", 1, {{17, 200}}, "AdaptModifier", 9},
        {"A274", 6, {{36, 200}}, "AdaptModifierPressure", 9},
        {"A274", 1, {{17, 128}}, "AdaptModifier", 0},
        // A276: A274's list, with its own bits.
        {"A276", 0, {{8, 0x80}}, "TccFluidTempSwitch", 1},
        {"A276", 0, {{8, 0x04}}, "HeatedWindshieldRequest", 1},
        {"A276", 0, {{9, 0x80}}, "AsrActive", 1},
        {"A276", 1, {{44, 0x40}}, "ManualLampOpen", 1},
        {"A276", 1, {{45, 0x40}}, "ManualLampShort", 1},
        {"A276", 1, {{45, 0x3F}}, "ManualLampShort", 0},
        {"A276", 0, {{17, 0x05}, {18, 0xA0}}, "EngineSpeed", 2048},
        {"A276", 1, {{32, 0xA0}}, "TransTemp", 80},
        {"A276", 1, {{17, 0}}, "AdaptModifier", -16},
        {"A276", 0, {{8, 0x80}}, "ManualLampOpen", std::nullopt},
    };
    std::map<std::string, TValues> loaded;
    for (const auto &[name, messages] : DataBytes)
        loaded[name].Compile(ReadValueLines(Profile(name)));
    for (const ValueCase &c : cases) {
        const TValues &values = loaded.at(c.profile);
        ExpectValue(values, c.profile, c.value, static_cast<uint8_t>(c.message), Frame(c.profile, c.message, c.bytes),
                    c.want);
    }
}

// Bits GM marks not used in a stream are no values of it.
TEST(StreamProfilesLt1, BitsAStreamDoesNotUseAreNotRead)
{
    const std::map<std::string, std::vector<std::string>> absent = {
        {"A223", {"AcEvaporator", "HeatedWindshieldRequest", "OilChangeResetSwitch", "PerformanceSwitchPressed",
                  "CleanCanister", "EngineMalfsOccurred", "NormalPatternRequested", "PerformanceLampOpen",
                  "Light14OpenFault"}},
        {"A276", {"AcEvaporator", "OilChangeResetSwitch", "CruiseActive", "PerformanceSwitchPressed",
                  "CleanCanister", "FedsEnabled", "NormalPatternRequested", "PerformancePatternRequested"}},
    };
    for (const auto &[name, names] : absent) {
        TValues values;
        values.Compile(ReadValueLines(Profile(name)));
        for (const std::string &n : names)
            EXPECT_TRUE(std::none_of(values.Defs().begin(), values.Defs().end(),
                                     [&](const TValueDef &d) { return SameText(d.Name, n); }))
                << name << " " << n;
    }
}

TEST(StreamProfilesLt1, CodesOfHandWorkedFrames)
{
    const struct {
        const char *profile;
        int message;
        std::map<int, uint8_t> bytes;
        std::vector<std::string> codes;   // set, as printed, in the profile's order
        std::vector<std::string> texts;
    } cases[] = {
        // A223 message 2, words 14 to 24: word 20 bit 7 code 14; word 23 bit 5 code 89,
        // bit 3 not used (code 91 is not there).
        {"A223", 2, {{19, 0x80}}, {"14"}, {"COOLANT TEMPERATURE HIGH"}},
        {"A223", 2, {{22, 0x08}}, {}, {}},
        {"A223", 2, {{22, 0x20}, {15, 0x08}}, {"52", "89"}, {"OIL TEMPERATURE LOW", "MAX ADAPT AND LONG SHIFT"}},
        // Message 2's new-code flags and its copies of the OBD-II words are no codes.
        {"A223", 2, {{1, 0xFF}, {35, 0xFF}, {41, 0xFF}, {46, 0xFF}}, {}, {}},
        // Message 0 names two codes message 2 does not: 18 (word 6 bit 6), 91 (word 15 bit 3).
        {"A223", 0, {{5, 0x40}}, {"18"}, {"INJECTOR CIRCUIT"}},
        {"A223", 0, {{14, 0x08}}, {"91"}, {"1-4 LAMP CKT"}},
        {"A223", 0, {{19, 0x80}}, {}, {}},
        // Message 5: the history words 19 to 24 give the lettered codes.
        {"A223", 5, {{18, 0x80}}, {"P0155"}, {"BANK 2 FRT HO2S HEATER CKT"}},
        {"A223", 5, {{18, 0x01}, {20, 0x04}}, {"P0116", "P1153"},
         {"ECT CKT RANGE/ PERF PROBLEM", "BANK 2 FRT HO2S SWITCHING FLT"}},
        {"A223", 5, {{22, 0x88}, {23, 0x03}}, {"P0420", "P1158", "P0175", "P0174"},
         {"BANK 2 CATALYST SYSTEM FAULT", "BANK 2 REAR HO2S SHIFTED RICH", "BANK 2 FRT FUEL TRIM RICH",
          "BANK 2 FRT FUEL TRIM LEAN"}},
        {"A223", 5, {{18, 0x40}, {21, 0x5C}}, {}, {}},   // bits marked N/A
        {"A223", 5, {{6, 0xFF}, {12, 0xFF}, {58, 0xFF}}, {}, {}},   // active, MIL and latch words: values
        {"A223", 6, {{18, 0x80}}, {}, {}},
        // A274 and A276 read the same words: A276's code 91 is A274's.
        {"A274", 2, {{22, 0x08}}, {"91"}, {"1-4, 2-5 SHIFT LIGHT FAULT (ODM)"}},
        {"A276", 2, {{22, 0x08}, {19, 0x01}}, {"53", "91"}, {"SYSTEM VOLTAGE HIGH", "1-4, 2-5 SHIFT LIGHT FAULT (ODM)"}},
        {"A276", 2, {{13, 0x20}}, {"13"}, {"LEFT O2 SENSOR FAILED"}},
    };
    std::map<std::string, TCodes> loaded;
    for (const auto &[name, messages] : DataBytes)
        loaded[name].Compile(ReadCodeLines(Profile(name)));
    for (const auto &c : cases) {
        const TCodes &codes = loaded.at(c.profile);
        std::vector<std::size_t> set;
        codes.Decode(1, static_cast<uint8_t>(c.message), Frame(c.profile, c.message, c.bytes), set);
        std::vector<std::string> names, texts;
        for (std::size_t i : set) {
            names.push_back(codes.Defs()[i].Name());
            texts.push_back(codes.Defs()[i].Text);
        }
        EXPECT_EQ(names, c.codes) << c.profile << " message " << c.message;
        EXPECT_EQ(texts, c.texts) << c.profile << " message " << c.message;
    }
}

// GM's one OBD-II flag list of A223 (six words), as message 5 repeats it in eight
// groups: the word within the group, the bit, the code and its text.
struct ObdFlag {
    int word;
    int bit;
    const char *code;
    const char *text;
};
const ObdFlag ObdFlags[] = {
    {0, 7, "P0155", "BANK 2 FRT HO2S HEATER CKT"},     {0, 5, "P0135", "BANK 1 HO2S HEATER CKT"},
    {0, 4, "P1115", "ECT CKT INT HIGH"},               {0, 3, "P1114", "ECT CKT INT LOW"},
    {0, 2, "P0118", "ECT CKT HIGH INPUT"},             {0, 1, "P0117", "ECT CKT LOW INPUT"},
    {0, 0, "P0116", "ECT CKT RANGE/ PERF PROBLEM"},    {1, 6, "P0153", "BANK 2 FRT HO2S SLOW RESPONSE"},
    {1, 4, "P0133", "BANK 1 HO2S SLOW RESPONSE"},      {1, 2, "P0172", "BANK 1 FUEL TRIM RICH"},
    {1, 1, "P0171", "BANK 1 FUEL TRIM LEAN"},          {1, 0, "P0161", "BANK 2 REAR HO2S HEATER CKT"},
    {2, 7, "P0154", "BANK 2 FRT HO2S CKT NOT ACTIVE"}, {2, 6, "P0134", "BANK 1 HO2S CKT NOT ACTIVE"},
    {2, 5, "P0151", "BANK 2 FRT HO2S CKT LEAN"},       {2, 4, "P0131", "BANK 1 HO2S CKT LEAN"},
    {2, 2, "P1153", "BANK 2 FRT HO2S SWITCHING FLT"},  {2, 0, "P1133", "BANK 1 HO2S SWITCHING FLT"},
    {3, 7, "P0158", "BANK 2 REAR HO2S CKT HIGH VOLT"}, {3, 5, "P0160", "BANK 2 REAR HO2S CKT NOT ACTIVE"},
    {3, 1, "P0152", "BANK 2 FRT HO2S CKT RICH"},       {3, 0, "P0132", "BANK 1 HO2S CKT RICH"},
    {4, 7, "P0420", "BANK 2 CATALYST SYSTEM FAULT"},   {4, 3, "P1158", "BANK 2 REAR HO2S SHIFTED RICH"},
    {5, 1, "P0175", "BANK 2 FRT FUEL TRIM RICH"},      {5, 0, "P0174", "BANK 2 FRT FUEL TRIM LEAN"},
};

// Every bit of every group of message 5 against GM's list: one bit set reads
// as that group's value of that code and nothing else (the history group as
// the code itself, with GM's text); the bits GM marks N/A read as nothing.
TEST(StreamProfilesLt1, A223ReadsEveryObdGroupOfMessage5AsGmsList)
{
    TValues values;
    values.Compile(ReadValueLines(Profile("A223")));
    TCodes codes;
    codes.Compile(ReadCodeLines(Profile("A223")));
    const struct {
        int firstWord;        // GM's word number of the group's first word
        const char *prefix;   // of the values; none: the group is read as the codes
    } groups[] = {{1, "LastCycle"}, {7, "Active"},      {13, "MilRequest"}, {19, nullptr},
                  {25, "TestDone"}, {43, "KeyOnFault"}, {49, "KeyOnPass"},  {59, "Latched"}};
    // What one reply of message 5 sets: the values that read 1, the codes with their texts.
    const auto read = [&](const std::map<int, uint8_t> &bytes) {
        const std::vector<uint8_t> data = Frame("A223", 5, bytes);
        std::set<std::string> set;
        TValueRow row;
        values.Decode(1, 5, data, row);
        for (std::size_t i = 0; i < row.size(); ++i)
            if (values.Defs()[i].Kind == TValueKind::Bit && row[i] && *row[i] != 0)
                set.insert(values.Defs()[i].Name);
        std::vector<std::size_t> found;
        codes.Decode(1, 5, data, found);
        for (std::size_t i : found)
            set.insert(codes.Defs()[i].Name() + " " + codes.Defs()[i].Text);
        return set;
    };
    for (const auto &group : groups) {
        SCOPED_TRACE(group.firstWord);
        std::map<int, uint8_t> used;
        for (const ObdFlag &f : ObdFlags) {
            const int byte = group.firstWord - 1 + f.word;
            used[byte] = static_cast<uint8_t>(used[byte] | (1 << f.bit));
            const std::string want =
                group.prefix ? std::string(group.prefix) + f.code : std::string(f.code) + " " + f.text;
            EXPECT_EQ(read({{byte, static_cast<uint8_t>(1 << f.bit)}}), std::set<std::string>{want})
                << "byte " << byte << " bit " << f.bit;
        }
        std::map<int, uint8_t> unused;
        for (int w = 0; w < 6; ++w)
            unused[group.firstWord - 1 + w] = static_cast<uint8_t>(~used[group.firstWord - 1 + w]);
        EXPECT_EQ(read(unused), std::set<std::string>{});
    }
}

// A223's codes as GM prints them: every OBD-II history bit once, each code once.
TEST(StreamProfilesLt1, A223ReadsEachOfItsCodesOnce)
{
    TCodes codes;
    codes.Compile(ReadCodeLines(Profile("A223")));
    std::set<std::string> lettered;
    std::set<std::pair<int, int>> bits;
    for (const TCodeDef &d : codes.Defs())
        if (!std::isdigit(static_cast<unsigned char>(d.Name()[0]))) {
            lettered.insert(d.Name());
            EXPECT_EQ(d.Message, 5) << d.Name();
            EXPECT_TRUE(d.Offset >= 18 && d.Offset <= 23) << d.Name();
            EXPECT_TRUE(bits.emplace(d.Offset, d.Bit).second) << d.Name();
        }
    // Words 19 to 24: 7, 5, 6, 4, 2 and 2 codes.
    EXPECT_EQ(lettered.size(), 26u);
    EXPECT_TRUE(lettered.contains("P0155") && lettered.contains("P1115") && lettered.contains("P0174"));
}

} // namespace
