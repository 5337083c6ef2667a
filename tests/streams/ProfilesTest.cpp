// The stream profiles that ship: each loads without a message, its macros
// send the requests GM's data list gives, and its values and codes read
// hand-worked frames as GM's formulas say.
#include "StreamFixture.h"
#include "Aldl.h"
#include "Codes.h"
#include "Definition.h"
#include "IniFile.h"
#include "ReplyLengths.h"
#include "Streams.h"
#include "Values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace stream_fixture;

// The profiles the fixed cases below cover. Each needs an entry in DataBytes, since the tests look
// it up with at(), which throws on a name it lacks.
const char *const Names[] = {"A100", "A217", "A218", "A274"};

// Each message's data bytes, as GM's data lists give them.
const std::map<std::string, std::map<int, int>> DataBytes = {
    {"A100", {{0, 63}}},
    {"A217", {{0, 63}}},
    {"A218", {{0, 66}, {1, 30}}},
    {"A274", {{0, 60}, {1, 46}, {2, 53}, {4, 45}, {6, 38}}},
};

// The ASSERT lines return from the whole test, so a profile whose lengths cannot be read also ends
// the check of the names after it. The EXPECT lines record the failure and go on.
TEST(StreamProfiles, EachLoadsWholeAndFitsItsMessages)
{
    for (const char *name : Names) {
        SCOPED_TRACE(name);
        const TIniFile ini(ProfilePath(name));
        EXPECT_EQ(ini.ReadString(StreamSection, "Name", ""), name);
        EXPECT_NE(ini.ReadString(StreamSection, "Engines", ""), "");
        EXPECT_NE(ini.ReadString(StreamSection, "Years", ""), "");

        TMacro macros;
        EXPECT_NO_THROW(macros.Compile(Section(ini, "MACROS"), Section(ini, "WORDS")));
        TValues values;
        EXPECT_NO_THROW(values.Compile(ReadValueLines(ini)));
        TCodes codes;
        EXPECT_NO_THROW(codes.Compile(ReadCodeLines(ini)));
        // Compiling without an exception does not show that any lines were found, so these floors
        // catch a profile whose value or code sections came back almost empty.
        EXPECT_GT(values.Size(), 40u);
        EXPECT_GT(codes.Size(), 20u);

        // Every value and code lies inside the message it names (a stream of
        // one message names none).
        const auto &messages = DataBytes.at(name);
        // A definition that names no message is accepted only in a stream of one message, where
        // begin() is that message; A218 has two, so its definitions must name 0 or 1. at() throws
        // for a message that DataBytes lacks, which fails the test as well. Offsets count from 0:
        // in A100's 63 bytes, offset 62 passes and 63 fails.
        const auto fits = [&](const std::optional<int> &message, int lastByte) {
            const int size = message ? messages.at(*message) : messages.begin()->second;
            return (message || messages.size() == 1) && lastByte < size;
        };
        // The larger of the two offsets is tested, so a two-byte value whose second byte falls
        // past the end fails even when its first byte fits.
        for (const TValueDef &d : values.Defs())
            EXPECT_TRUE(d.Mode == 1 && fits(d.Message, std::max(d.Offset, d.LowOffset))) << d.Name;
        for (const TCodeDef &d : codes.Defs())
            EXPECT_TRUE(d.Mode == 1 && fits(d.Message, d.Offset)) << d.Number;

        // Each message's reply length is GM's: the base length and its data bytes.
        TReplyLengths lengths;
        // Everything after this reads lengths, so a throw here has to stop the test rather than
        // let it go on with an empty table.
        ASSERT_NO_THROW(lengths = ReadReplyLengths(ini));
        EXPECT_EQ(lengths.Source, "stream " + std::string(name));
        // Equal counts come first: the loop below looks up only the messages in DataBytes and
        // would not notice a further length stated by the profile.
        ASSERT_EQ(lengths.Size(), messages.size());
        for (const auto &[message, bytes] : messages) {
            // The lookup always asks for a message, 0 in a stream of one. The entry found there
            // must itself name no message, as the last check of the loop requires, so Find has to
            // answer a request for message 0 with such an entry.
            const std::optional<uint8_t> asked = static_cast<uint8_t>(message);
            const TReplyLength *stated = lengths.Find(1, asked);
            ASSERT_NE(stated, nullptr) << "message " << message;
            // For A100 this is $56 + 63 = 149, or $95; for A218's message 1 it is $56 + 30 = 116,
            // or $74.
            EXPECT_EQ(stated->Length, 0x56 + bytes) << "message " << message;
            EXPECT_EQ(stated->Message.has_value(), messages.size() > 1) << "a stream of one message names none";
        }
    }
}

// Every profile in the source's streams folder, by name, sorted.
std::vector<std::string> ShippedNames()
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(STREAMS_SOURCE))
        if (entry.path().extension() == ".ald")
            names.push_back(entry.path().stem().string());
    // A directory iterator gives its entries in no promised order. The names are later compared
    // with ListStreams() as a whole vector, so they need a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

// Splits a line at its semicolons and trims the spaces around each field. There is always one
// field more than there are semicolons, so a line that ends in one has an empty last field: "LB4;
// 4.3 L TBI; Z; 1991;" gives five fields, the fifth empty.
std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t semi = line.find(';', from);
        std::string f = line.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
        // On a field of spaces only, find_first_not_of gives npos and this erases the whole field.
        // The next line then finds npos too, and npos + 1 wraps to 0, so erasing from there on an
        // empty string does nothing.
        f.erase(0, f.find_first_not_of(' '));
        f.erase(f.find_last_not_of(' ') + 1);
        fields.push_back(f);
        if (semi == std::string::npos)
            return fields;
        from = semi + 1;
    }
}

// Each shipped profile, whole (one that builds on another with its base):
// it says what it is for, compiles, polls with Data_Stream, and every value
// and code lies inside the reply its [LENGTHS] states.
TEST(StreamProfiles, EveryShippedProfileIsWholeAndFitsItsStatedLengths)
{
    const std::vector<std::string> names = ShippedNames();
    // Without a floor, a wrong folder or extension would leave the loop with nothing to do and the
    // test would pass unseen.
    ASSERT_GE(names.size(), 4u);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        // Held in an optional so that the profile can be built inside the try and still be used
        // after it. A profile that throws EDefinition is reported with its message and skipped,
        // and the ones after it are still tested.
        std::optional<TProfileFile> file;
        try {
            file.emplace(ProfilePath(name));
        } catch (const EDefinition &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        const TIniFile &ini = file->Ini();
        EXPECT_EQ(ini.ReadString(StreamSection, "Name", ""), name);
        EXPECT_NE(ini.ReadString(StreamSection, "Engines", ""), "");
        EXPECT_NE(ini.ReadString(StreamSection, "Years", ""), "");
        const std::string side = ini.ReadString(StreamSection, "Side", "");
        EXPECT_TRUE(side == "engine" || side == "transmission") << "Side=" << side;
        int cars = 0;
        for (const auto &[key, line] : ini.ReadSectionValues(StreamSection))
            if (key.starts_with("Car")) {
                ++cars;
                const auto f = Fields(line);
                EXPECT_EQ(f.size(), 5u) << key << "=" << line;
                // The size is tested again before the fields are indexed, because the EXPECT_EQ
                // above does not stop on a short line. The third and fifth fields may be empty.
                EXPECT_TRUE(f.size() == 5 && !f[0].empty() && !f[1].empty() && !f[3].empty()) << key << "=" << line;
            }
        EXPECT_GE(cars, 1) << "no Car lines";

        TMacro macros;
        EXPECT_NO_THROW(macros.Compile(Section(ini, "MACROS"), Section(ini, "WORDS")));
        EXPECT_NE(ini.ReadString("MACROS", "Data_Stream", ""), "");
        TValues values;
        EXPECT_NO_THROW(values.Compile(ReadValueLines(ini)));
        TCodes codes;
        EXPECT_NO_THROW(codes.Compile(ReadCodeLines(ini)));
        EXPECT_GT(values.Size(), 10u);
        TReplyLengths lengths;
        ASSERT_NO_THROW(lengths = ReadReplyLengths(ini));
        ASSERT_FALSE(lengths.Empty()) << "no reply lengths stated";
        // The base is what a stated length counts beyond the data bytes. With $56, a stated length
        // of $95 leaves 149 - 86 = 63 bytes. A profile may state its own base, and $56 stands in
        // when it does not.
        const int base = IntOrDefault(ini.ReadString("ALDL", "BaseLength", "$56"), 0x56);

        // The data bytes of the reply a value or code reads; none when no
        // single statement covers it (a value naming no message in a stream
        // whose messages differ).
        const auto bytes = [&](int mode, const std::optional<int> &message) -> std::optional<int> {
            // A message that is named is looked up as it stands. When no length is stated for it
            // the result is none, which the callers count as a failure.
            if (message) {
                const TReplyLength *l = lengths.Find(static_cast<uint8_t>(mode), static_cast<uint8_t>(*message));
                return l ? std::optional<int>(l->Length - base) : std::nullopt;
            }
            // With no message named, the mode must have exactly one stated length. A second entry
            // of the same mode gives none, even if both lengths are equal, and so does a mode with
            // no entry.
            std::optional<int> only;
            for (const TReplyLength &l : lengths.Defs())
                if (l.Mode == mode) {
                    if (only)
                        return std::nullopt;
                    only = l.Length - base;
                }
            return only;
        };
        for (const TValueDef &d : values.Defs()) {
            // The size is tested before it is read, so a value that no length covers fails here
            // under its own name instead of reading an empty optional.
            const auto size = bytes(d.Mode, d.Message);
            EXPECT_TRUE(size && std::max(d.Offset, d.LowOffset) < *size) << d.Name;
        }
        for (const TCodeDef &d : codes.Defs()) {
            const auto size = bytes(d.Mode, d.Message);
            EXPECT_TRUE(size && d.Offset < *size) << d.Text;
        }
    }
}

TEST(StreamProfiles, MacrosSendTheRequestsOfEachStream)
{
    // Message 4 (text only) is not part of A274's cycle: Message_4 asks for it.
    const std::string a274[] = {"$F4,$56,$08,$AE", "$F4,$57,$01,$00,$B4", "$F4,$57,$01,$01,$B3",
                                "$F4,$57,$01,$02,$B2", "$F4,$57,$01,$06,$AE"};
    // Each frame is the device, the length, the mode, the message if any, and a check byte that
    // brings the sum to 0 in its low eight bits. $F4 + $57 + $01 + $00 is $14C, and $100 - $4C is
    // $B4. The length is $56 with the mode alone and $57 with a message byte after it. Twelve
    // frames hold A274's cycle of five twice and the start of a third, so its return to the first
    // frame is tested too.
    const struct {
        const char *profile;
        const char *macro;
        std::vector<std::string> frames;   // the first 12 (all when fewer)
    } cases[] = {
        // A100's own text gives this request the length $56; it carries a message: $57.
        {"A100", "Data_Stream", std::vector<std::string>(12, "$F4,$57,$01,$00,$B4")},
        {"A100", "Clear_Malf_Codes", {"$F4,$56,$0A,$AC"}},
        {"A217", "Data_Stream", std::vector<std::string>(12, "$F4,$57,$01,$00,$B4")},
        {"A217", "Normal_Mode", {"$F4,$56,$00,$B6"}},
        {"A218", "Data_Stream",
         {"$F5,$57,$01,$00,$B3", "$F5,$57,$01,$01,$B2", "$F5,$57,$01,$00,$B3", "$F5,$57,$01,$01,$B2",
          "$F5,$57,$01,$00,$B3", "$F5,$57,$01,$01,$B2", "$F5,$57,$01,$00,$B3", "$F5,$57,$01,$01,$B2",
          "$F5,$57,$01,$00,$B3", "$F5,$57,$01,$01,$B2", "$F5,$57,$01,$00,$B3", "$F5,$57,$01,$01,$B2"}},
        {"A218", "Message_1", {"$F5,$57,$01,$01,$B2"}},
        {"A218", "Clear_Malf_Codes", {"$F5,$56,$0A,$AB"}},
        {"A274", "Data_Stream",
         {a274[0], a274[1], a274[2], a274[3], a274[4], a274[0], a274[1], a274[2], a274[3], a274[4], a274[0], a274[1]}},
        {"A274", "Message_6", {"$F4,$56,$08,$AE", "$F4,$57,$01,$06,$AE"}},
        {"A274", "Clear_Malf_Codes", {"$F4,$56,$08,$AE", "$F4,$56,$0A,$AC"}},
        {"A274", "Normal_Mode", {"$F4,$56,$09,$AD", "$F4,$56,$00,$B6"}},
    };
    // The limit of 12 has to match the length of the repeated lists above: a macro that goes on is
    // cut off there, while one that ends gives fewer frames and is compared whole.
    for (const auto &c : cases)
        EXPECT_EQ(Frames(c.profile, c.macro, 12), c.frames) << c.profile << " " << c.macro;

    // The typed command of each is message 0's request.
    for (const char *name : Names) {
        const TIniFile ini(ProfilePath(name));
        // A218 alone of the four answers to $F5. Its device byte is one higher than $F4, so the
        // check byte is one lower, $B3 in place of $B4.
        const std::string id = std::string(name) == "A218" ? "$F5" : "$F4";
        const std::string check = std::string(name) == "A218" ? "$B3" : "$B4";
        EXPECT_EQ(ini.ReadString("ALDL", "Command", ""), id + ",$57,$01,$00," + check) << name;
    }
}

// A reply's data: zeros, with some bytes set.
std::vector<uint8_t> Frame(const std::string &profile, std::optional<int> message, std::map<int, uint8_t> set)
{
    // The reply is as long as its message in DataBytes, with message 0 standing in when none is
    // given. Both this lookup and the write of each byte use at(), so a case with a wrong message
    // or an offset past the end throws instead of testing something else.
    std::vector<uint8_t> data(static_cast<std::size_t>(DataBytes.at(profile).at(message.value_or(0))), 0);
    for (const auto &[at, byte] : set)
        data.at(static_cast<std::size_t>(at)) = byte;
    return data;
}

// One reply and one value read from it. The keys of bytes are offsets from 0, and bytes not listed
// are 0, so an expectation about one value must allow for that.
struct ValueCase {
    const char *profile;
    std::optional<int> message;   // of the request the reply answers
    std::map<int, uint8_t> bytes;
    const char *value;
    std::optional<double> want;   // none: the reply does not carry it
};

// Most expectations are written as the sum worked by hand, so the factor can be read from the
// case: -16 * 90.0 / 256 is -5.625 degrees, from the bytes FF F0 read as a signed word.
TEST(StreamProfiles, ValuesOfHandWorkedFrames)
{
    // A100's intake air at 109 lies 6 counts past the point at 103, on a step of 13 counts and 5
    // degrees: 40 + 30 / 13, about 42.3. A217's period of 0x03C0 is 960, giving 1024 rpm as a V8
    // and about 1365 as a V6. A218's slip FF 38 is -200, at 8 counts per rpm -25. The cases with
    // no expected value hold bytes that another message of the same profile does read, so what
    // keeps the value out is the message and not a short reply.
    const ValueCase cases[] = {
        // A100: 25 rpm a count; a 16-bit period; a signed 16-bit spark advance; the intake
        // air table between its points; a bit; a bit that reads 0 for "on".
        {"A100", 0, {{10, 0x50}}, "EngineSpeed", 2000},
        {"A100", 0, {{11, 0x01}, {12, 0x00}}, "ReferencePeriod", 256 * 15.26},
        {"A100", 0, {{38, 0xFF}, {39, 0xF0}}, "SparkAdvance", -16 * 90.0 / 256},
        {"A100", 0, {{38, 0x00}, {39, 0x40}}, "SparkAdvance", 64 * 90.0 / 256},
        {"A100", 0, {{7, 160}}, "Coolant", 80},
        {"A100", 0, {{29, 103}}, "IntakeAir", 40},
        {"A100", 0, {{29, 109}}, "IntakeAir", 40 + 6 * 5.0 / 13},
        {"A100", 0, {{29, 255}}, "IntakeAir", 200},
        {"A100", 0, {{29, 0}}, "IntakeAir", -40},
        {"A100", 0, {{46, 0x01}, {47, 0xBE}}, "AirFuelRatio", 6553.6 / 446},
        {"A100", 0, {{62, 0x80}}, "ClosedLoop", 1},
        {"A100", 0, {{62, 0x7F}}, "ClosedLoop", 0},
        {"A100", 0, {{26, 0x00}}, "AcRequest", 1},
        {"A100", 0, {{26, 0x20}}, "AcRequest", 0},
        // A217
        {"A217", 0, {{0, 0x12}, {1, 0x34}}, "PromId", 0x1234},
        {"A217", 0, {{14, 128}}, "Coolant", 56},
        {"A217", 0, {{17, 80}}, "MAP", (80 + 28.06) / 2.71},
        {"A217", 0, {{34, 0x03}, {35, 0xC0}}, "EngineSpeedV8", 1024},
        {"A217", 0, {{34, 0x03}, {35, 0xC0}}, "EngineSpeedV6", 1310720.0 / 960},
        {"A217", 0, {{34, 0x03}, {35, 0xC0}}, "ReferencePeriod", 960 / 65.536},
        {"A217", 0, {{28, 0x80}}, "ClosedLoop", 1},
        {"A217", 0, {{62, 0}}, "IntakeAir", -40},
        // A218: 16-bit speeds and ratio, a signed slip, message 1's adaptive cells.
        {"A218", 0, {{20, 0x2E}, {21, 0xE0}}, "EngineSpeed", 1500},
        {"A218", 0, {{45, 0xFF}, {46, 0x38}}, "Slip", -25},
        {"A218", 0, {{35, 0x60}, {36, 0x00}}, "GearRatio", 1.5},
        {"A218", 0, {{65, 0xA0}}, "TransTemp", 80},
        {"A218", 0, {{37, 2}}, "CurrentGear", 3},
        {"A218", 0, {{51, 0x0E}}, "ShiftAFeedbackOn", 1},
        {"A218", 0, {{11, 0x40}}, "CurrentCode58", 1},
        {"A218", 1, {{28, 12}}, "Adapt3rdCell2", 3},
        {"A218", 1, {{19, 10}}, "LastAdaptChange", 2.5},
        {"A218", 0, {{28, 12}}, "Adapt3rdCell2", std::nullopt},
        {"A218", 1, {{20, 0x2E}}, "EngineSpeed", std::nullopt},
        // A274: each message's own values; the same bytes mean nothing to another message.
        {"A274", 0, {{17, 0x06}, {18, 0x00}}, "EngineSpeed", 1920},
        {"A274", 0, {{17, 0x06}, {18, 0x00}}, "ReferencePeriod", 1536 * 0.005078},
        {"A274", 0, {{22, 148}}, "Coolant", 71},
        {"A274", 0, {{25, 100}}, "AcEvaporator", 10},
        {"A274", 0, {{12, 0x01}}, "ClosedLoop", 1},
        {"A274", 0, {{45, 0x80}, {46, 0x00}}, "Airflow", 256},
        {"A274", 1, {{21, 0x00}, {22, 0x50}}, "Slip", 10},
        {"A274", 1, {{21, 0xFF}, {22, 0xB0}}, "Slip", -10},
        {"A274", 1, {{16, 2}}, "CommandedGear", 3},
        {"A274", 1, {{32, 0xA0}}, "TransTemp", 80},
        {"A274", 1, {{33, 0x80}, {34, 0x00}}, "TccDutyCycle", 32768 / 655.36},
        {"A274", 2, {{1, 0x01}}, "NewCode27", 1},
        {"A274", 2, {{24, 37}}, "EngineToVehicleSpeedRatio", 37},
        {"A274", 2, {{33, 0x40}}, "TccEnableOpenFault", 0},
        {"A274", 2, {{33, 0x20}}, "TccEnableOpenFault", 1},
        {"A274", 6, {{4, 144}}, "Adapt2ndCell04", 2},
        {"A274", 6, {{36, 0}}, "AdaptModifierPressure", -16},
        {"A274", 1, {{22, 148}}, "Coolant", std::nullopt},
        {"A274", 0, {{16, 2}}, "CommandedGear", std::nullopt},
        {"A274", 4, {{4, 144}}, "Adapt2ndCell04", std::nullopt},
    };
    // Each profile is compiled once and shared by its cases. A case that names a profile outside
    // Names throws at the lookup below.
    std::map<std::string, TValues> loaded;
    for (const char *name : Names)
        loaded[name].Compile(ReadValueLines(TIniFile(ProfilePath(name))));
    for (const ValueCase &c : cases) {
        const TValues &values = loaded.at(c.profile);
        // None is kept apart from message 0 here, while Frame treats the two alike when it picks a
        // size.
        const auto message = c.message ? std::optional<uint8_t>(static_cast<uint8_t>(*c.message)) : std::nullopt;
        ExpectValue(values, c.profile, c.value, message, Frame(c.profile, c.message, c.bytes), c.want);
    }
}

TEST(StreamProfiles, CodesOfHandWorkedFrames)
{
    // The numbers must match whole, so a code too many fails as well as one missing. The empty
    // lists are cases where bits are set but must give no code: A218's byte 10 in message 1, or
    // A274's byte 19 in message 0, which is code 14 only in message 2.
    const struct {
        const char *profile;
        int message;
        std::map<int, uint8_t> bytes;
        std::vector<int> codes;   // set, by number
        std::vector<std::string> texts;
    } cases[] = {
        {"A100", 0, {{2, 0x20}}, {14}, {"COOLANT SENSOR HIGH TEMPERATURE"}},
        {"A100", 0, {{2, 0x80}, {4, 0x01}, {6, 0xFF}}, {12, 51}, {"NO REFERENCE PULSES", "PROM ERROR"}},
        {"A217", 0, {{5, 0x40}, {9, 0x20}}, {14, 51}, {"COOLANT SENSOR HIGH TEMPERATURE", "PROM ERROR"}},
        {"A218", 0, {{10, 0x40}, {11, 0x20}}, {58}, {"TRANSMISSION TEMPERATURE HIGH"}},
        {"A218", 1, {{10, 0x40}}, {}, {}},
        {"A274", 2, {{19, 0x80}, {22, 0x08}}, {14, 91}, {"COOLANT TEMPERATURE HIGH", "1-4, 2-5 SHIFT LIGHT FAULT (ODM)"}},
        {"A274", 2, {{1, 0xFF}, {18, 0x07}}, {}, {}},   // new-code flags and bits not in use
        {"A274", 0, {{19, 0x80}}, {}, {}},
    };
    for (const auto &c : cases) {
        TCodes codes;
        codes.Compile(ReadCodeLines(TIniFile(ProfilePath(c.profile))));
        std::vector<std::size_t> set;
        codes.Decode(1, static_cast<uint8_t>(c.message), Frame(c.profile, c.message, c.bytes), set);
        std::vector<int> numbers;
        std::vector<std::string> texts;
        // Decode gives positions in Defs(), not code numbers, so both the number and the text are
        // looked up from there.
        for (std::size_t i : set) {
            numbers.push_back(codes.Defs()[i].Number);
            texts.push_back(codes.Defs()[i].Text);
        }
        // Sorted so that the order of the codes in the profile does not matter; the expected lists
        // above are written in rising order for this.
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, c.codes) << c.profile << " message " << c.message;
        for (const std::string &t : c.texts)
            EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << c.profile << " " << t;
    }
}

// Binary mode keeps line ends as they are, so two copies compare byte for byte. A file that cannot
// be opened gives an empty string, not an exception.
std::string Contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(StreamProfiles, ProgramsInTheBuildTreeFindTheSameFiles)
{
    const auto list = ListStreams();
    std::vector<std::string> names;
    for (const TStreamProfile &p : list)
        names.push_back(p.Name);
    // Compared in order, so ListStreams has to return the profiles sorted by name, with none
    // missing and none added.
    EXPECT_EQ(names, ShippedNames());
    for (const TStreamProfile &p : list) {
        EXPECT_FALSE(p.Engines.empty()) << p.Name;
        EXPECT_FALSE(p.Years.empty()) << p.Name;
        // Tested as a plain bool so that a failure prints the path and not the full text of both
        // files.
        EXPECT_TRUE(Contents(p.Path) == Contents(ProfilePath(p.Name))) << p.Path << " is not the source's copy";
    }
    // Asked for in lower case on purpose: the lookup has to find A274 whatever the case of the
    // name.
    const auto lt1 = FindStream("a274");
    ASSERT_TRUE(lt1);
    EXPECT_NE(lt1->Engines.find("LT1"), std::string::npos);
}

// The guide's LT1 examples of values, codes and lengths are lines of the shipped A274.
TEST(StreamProfiles, TheGuidesExamplesAreLinesOfA274)
{
    std::ifstream guide(USER_GUIDE);
    std::string line;
    // Two flags follow the guide line by line: afterHeading says that the section is one of the
    // three wanted, inBlock that the line lies inside an ini block of such a section.
    bool inBlock = false;
    bool afterHeading = false;
    int checked = 0;
    const std::string profile = Contents(ProfilePath("A274"));
    while (std::getline(guide, line)) {
        // Any other heading, at any level, ends the wanted section, so an ini block under a
        // subheading is not checked unless that subheading is listed here. Several blocks under
        // one wanted heading all count.
        if (line.starts_with("### Values of one message") || line.starts_with("## Trouble codes") ||
            line.starts_with("## Stream profiles"))
            afterHeading = true;
        else if (line.starts_with("#"))
            afterHeading = false;
        if (afterHeading && line == "```ini")
            inBlock = true;
        else if (line == "```")
            inBlock = false;
        else if (inBlock && line.find('=') != std::string::npos) {
            ++checked;
            // The newlines on both sides make this a match of the whole line; an example that is
            // only part of a longer line in the profile does not pass.
            EXPECT_NE(profile.find("\n" + line + "\n"), std::string::npos) << line;
        }
    }
    // A guide that does not open, or whose headings have been renamed, gives no lines to compare.
    // This floor turns that into a failure.
    EXPECT_GE(checked, 9) << "the guide's examples were not found";
}

} // namespace
