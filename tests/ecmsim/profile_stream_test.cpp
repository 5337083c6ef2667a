// A stream profile's data stream: what each message carries is the engine
// model's values by the profile's own formulas, read back by the core's
// decoding exactly as recorded; codes set their bits and nothing else.
#include "Codes.h"
#include "Values.h"
#include "module_fixture.h"
#include "options.h"
#include "profile_stream.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

using namespace ecmsim;
using namespace ecmsim::testing;

namespace {

// Messages as an LT1 has them: two with values and codes, and one only a
// macro asks for; a value all carry (no message), a curve (the reference
// period), a unit the model converts (mph, °F), a flag word read whole and
// bit by bit, and a code whose bit is in every message, in a byte that is
// also a value.
const char* const TwoMessages = R"([ALDL]
MessageID=$F4
BaseLength=$56
[WORDS]
ALDL=$01
Msg4=$04
[MACROS]
Identity=(ALDL,Msg4)
[VALUES]
EngineSpeed=$01/0, 0-1, 2949120/X, rpm
Coolant=$01/0, 2, X*0.75-40, °C
Speed=$01/0, 3, X, mph
ClosedLoop=$01/0, 4.0
StatusWord=$01/0, 4
RunTime=$01/0, 6-7, X, s
TransTemp=$01/2, 0, X*1.35-40, °F
Spare=$01/2, 3, X/2-10
Battery=$01, 8, X/10, V
[CODES]
14=$01/0, 5.7, "COOLANT TEMPERATURE HIGH"
33=$01/0, 5.4, "MAP SENSOR HIGH"
58=$01/2, 1.6, "TRANSMISSION TEMPERATURE HIGH"
24=$01/2, 1.0, "OUTPUT SPEED LOW"
86=$01, 4.7, "LOW RATIO"
)";

// Gives each test its own folder and one profile path in it. dir must be declared before path,
// which is built from it.
class Profile : public ::testing::Test {
protected:
    TempFolder dir;
    std::string path = dir.path() + "/lt1.ald";

    ProfileStream load(const std::string& text, std::vector<int> codes = {})
    {
        // The temporary stream is closed at the end of this statement, so the text is fully on
        // disk before ProfileStream opens the file. A further load overwrites the same file.
        std::ofstream(path) << text;
        return ProfileStream(path, 0xF4, 0x56, codes);
    }
};

// The values a reply carries, by name, as the core reads them from its data.
std::map<std::string, double> decoded(const ProfileStream& s, int message, const Bytes& data)
{
    // A row has one slot per definition, and a slot stays empty when the message does not carry
    // that value. Those are left out, so the map's keys tell which values the message has.
    TValueRow row;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(s.values().Decode(1, static_cast<std::uint8_t>(message), data, row));
    std::map<std::string, double> out;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i])
            out[s.values().Defs()[i].Name] = *row[i];
    return out;
}

// Turns the index and value pairs the encoder noted into the same shape decoded() returns, so the
// two maps can be compared directly.
std::map<std::string, double> recorded(const ProfileStream& s, const ProfileStream::Encoded& e)
{
    std::map<std::string, double> out;
    for (const auto& [index, v] : e.values)
        out[s.values().Defs()[index].Name] = v;
    return out;
}

}  // namespace

TEST_F(Profile, EachMessageCarriesItsOwnValuesAsTheCoreReadsThem)
{
    const ProfileStream s = load(TwoMessages);
    // 0 and 2 come from the values and codes; 4 appears only as Msg4 in the Identity macro.
    EXPECT_EQ(s.messages(), (std::vector<std::optional<int>>{0, 2, 4}));
    for (double t : {0.0, 5.0, 17.5, 33.0, 50.0, 130.0}) {
        for (int message : {0, 2, 4}) {
            SCOPED_TRACE("message " + std::to_string(message) + " at " + std::to_string(t) + " s");
            const auto e = s.encode(static_cast<std::uint8_t>(message), t);
            ASSERT_TRUE(e);
            // Battery sits in byte 8 and belongs to every message, so even message 4, which has
            // nothing else, needs bytes 0 to 8.
            EXPECT_EQ(e->data.size(), 9u) << "up to the last byte a value or code of it reads";
            // Compares doubles exactly: the record must hold what decoding the rounded bytes
            // gives, not the model's value before rounding.
            EXPECT_EQ(recorded(s, *e), decoded(s, message, e->data));
        }
    }
    const auto m0 = recorded(s, *s.encode(0, 1));
    const auto m2 = recorded(s, *s.encode(2, 1));
    EXPECT_TRUE(m0.contains("EngineSpeed") && !m0.contains("TransTemp"));
    EXPECT_TRUE(m2.contains("TransTemp") && !m2.contains("EngineSpeed"));
    EXPECT_TRUE(m0.contains("Battery") && m2.contains("Battery")) << "a value of no message is in every message";
    const auto m4 = s.encode(4, 1);
    ASSERT_TRUE(m4) << "a message only a macro asks for is answered too";
    // Battery is the single value, being the only one defined without a message.
    EXPECT_EQ(recorded(s, *m4).size(), 1u);
    EXPECT_EQ(m4->data.size(), 9u);
}

TEST_F(Profile, ValuesAreTheModelsToWithinTheirFormulasStep)
{
    const ProfileStream s = load(TwoMessages);
    for (double t : {0.0, 12.0, 30.0, 50.0, 200.0, 200.7}) {
        SCOPED_TRACE(t);
        const EngineState e = engineAt(t);
        const auto v = recorded(s, *s.encode(0, t));
        // 2949120/X steps by about rpm^2/2949120 near rpm.
        EXPECT_NEAR(v.at("EngineSpeed"), e.rpm, e.rpm * e.rpm / 2949120);
        // One count is 0.75 °C, so rounding to the nearest count errs by at most half of that.
        EXPECT_NEAR(v.at("Coolant"), e.coolantC, 0.75 / 2);
        // The model gives km/h and the profile asks for mph at one count each, hence the
        // conversion and the half-count tolerance.
        EXPECT_NEAR(v.at("Speed"), e.speedKmh / 1.609344, 0.5);
        EXPECT_EQ(v.at("ClosedLoop"), e.closedLoop ? 1 : 0);
        // StatusWord reads all of byte 4, whose bit 0 is ClosedLoop. It therefore shows 1 with the
        // flag set, although it is itself listed as unmodelled below.
        EXPECT_EQ(v.at("StatusWord"), e.closedLoop ? 1 : 0) << "the flag word shows the flag";
        // Seconds are cut, not rounded: 200.7 must read 200.
        EXPECT_EQ(v.at("RunTime"), std::floor(t + 0.001)) << "whole seconds run";
        EXPECT_NEAR(v.at("Battery"), e.batteryV, 0.05);
        const auto v2 = recorded(s, *s.encode(2, t));
        // X/2-10 reaches exactly 0 at a raw count of 20; a raw 0 would read -10.
        EXPECT_EQ(v2.at("Spare"), 0) << "not modelled: as near 0 as the formula gets";
    }
    EXPECT_EQ(s.unmodelled(), (std::vector<std::string>{"StatusWord", "Spare"}));
}

TEST_F(Profile, CodesSetTheirBitsAndOnlyThose)
{
    struct Case {
        std::vector<int> set;
        std::vector<int> inMessage0;
        std::vector<int> inMessage2;
    };
    // Code 86 names no message, so it shows up in both. The last case is unsorted and lists 24
    // twice, yet each code must come out once, in the message that defines it.
    const Case cases[] = {
        {{}, {}, {}},
        {{14}, {14}, {}},
        {{58}, {}, {58}},
        {{86}, {86}, {86}},
        {{24, 14, 24, 33, 58}, {14, 33}, {24, 58}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.set));
        const ProfileStream s = load(TwoMessages, c.set);
        for (const auto& [message, want] : {std::pair{0, c.inMessage0}, std::pair{2, c.inMessage2}}) {
            const auto e = s.encode(static_cast<std::uint8_t>(message), 20);
            std::vector<std::size_t> indexes;
            ASSERT_TRUE(s.codes().Decode(1, static_cast<std::uint8_t>(message), e->data, indexes));
            std::vector<int> numbers;
            // Decode yields positions in the definition list, which have to be turned into code
            // numbers.
            for (std::size_t i : indexes)
                numbers.push_back(s.codes().Defs()[i].Number);
            // Both lists are sorted because only the set of codes matters here, not their order.
            std::sort(numbers.begin(), numbers.end());
            auto carried = e->codes;
            std::sort(carried.begin(), carried.end());
            EXPECT_EQ(numbers, want) << "message " << message;
            EXPECT_EQ(carried, want) << "message " << message;
            // Code 86 is bit 7 of byte 4, which StatusWord reads whole in message 0. The record
            // must include that bit in StatusWord's value, or it would differ from the decoded
            // one.
            EXPECT_EQ(recorded(s, *e), decoded(s, message, e->data)) << "codes leave the values alone";
        }
    }
}

TEST_F(Profile, RepliesAreFramedAndTheRecordSaysWhatTheyCarry)
{
    ProfileStream s = load(TwoMessages, {33});
    // The second byte is 0x56 plus the number of data bytes: 0x57 here, for the one byte that
    // names message 0.
    const auto reply = s.reply(withChecksum({0xF4, 0x57, 0x01, 0x00}), 20, false);
    ASSERT_TRUE(reply);
    const auto e = s.encode(0, 20);
    // With nine data bytes the length byte is 0x56 + 9 = 0x5F. The checksum is added only after
    // the data, as it covers the whole frame.
    Bytes want = {0xF4, static_cast<std::uint8_t>(0x56 + e->data.size()), 0x01};
    want.insert(want.end(), e->data.begin(), e->data.end());
    EXPECT_EQ(byteList(reply->frame), byteList(withChecksum(want)));
    EXPECT_EQ(reply->record, s.recordFields(0, *e));
    EXPECT_TRUE(reply->record.starts_with("0\t33\tEngineSpeed=")) << reply->record;
    EXPECT_EQ(s.recordHeader(), "# seconds\tmessage\tcodes\tName=value...\tfaults\n");

    // Messages the profile does not have, and requests that name none, get no reply.
    EXPECT_TRUE(s.reply(withChecksum({0xF4, 0x57, 0x01, 0x04}), 20, false));
    // Message 1 is not in the profile; the next two requests carry no message byte and one byte
    // too many.
    EXPECT_FALSE(s.reply(withChecksum({0xF4, 0x57, 0x01, 0x01}), 20, false));
    EXPECT_FALSE(s.reply(withChecksum({0xF4, 0x56, 0x01}), 20, false));
    EXPECT_FALSE(s.reply(withChecksum({0xF4, 0x58, 0x01, 0x00, 0x00}), 20, false));

    // Message 0 carried code 33 until now; the same request must afterwards record none.
    s.clearCodes();
    EXPECT_TRUE(s.reply(withChecksum({0xF4, 0x57, 0x01, 0x00}), 20, false)->record.starts_with("0\tnone\t"));
}

TEST_F(Profile, AProfileWhoseValuesNameNoMessageAnswersAnyRequest)
{
    const ProfileStream s = load("[VALUES]\nCoolant=$01, 3, X-40, °C\nSpeed=$01, 8, , km/h\n");
    // With no message named anywhere, the list holds a single nullopt instead of being empty.
    // Speed has no formula and sits in byte 8, which sets the data size to nine.
    EXPECT_EQ(s.messages(), (std::vector<std::optional<int>>{std::nullopt}));
    for (const Bytes& request : {withChecksum({0xF4, 0x56, 0x01}), withChecksum({0xF4, 0x57, 0x01, 0x07})}) {
        const auto reply = s.reply(request, 40, false);
        ASSERT_TRUE(reply);
        // Three header bytes and the checksum surround the nine data bytes.
        EXPECT_EQ(reply->frame.size(), 4u + 9u);
    }
}

TEST_F(Profile, ProfilesThatCannotBeUsedAreRefusedSayingWhy)
{
    // usage tells the two refusals apart: true when the codes asked for do not fit the profile
    // (UsageError), false when the profile text itself is at fault (ProfileError).
    struct Case {
        const char* text;
        std::vector<int> codes;
        const char* says;
        bool usage;
    };
    // Boost spans three bytes, and bit 8 lies outside a byte's 0 to 7. Far reads byte 200 and so
    // needs 201 data bytes; 0x56 + 201 is 287, more than the one-byte length field can hold.
    const Case cases[] = {
        {TwoMessages, {15}, "has no code 15 (it has 14, 33, 58, 24, 86)", true},
        {"[VALUES]\nX=$01, 3, X-40\n", {14}, "has no code 14 (it has none)", true},
        {"[VALUES]\nBoost=$01, 3-5, X\n", {}, "Line 0 - Value: Boost\nError: The two bytes", false},
        {"[CODES]\n14=$01/0, 3.8, \"X\"\n", {}, "Line 0 - Code: 14", false},
        {"[ALDL]\nBaseLength=$56\n[VALUES]\nFar=$01, 200\n", {}, "needs 201 data bytes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            load(c.text, c.codes);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            // The type that was caught must match the case, not just the message text.
            EXPECT_TRUE(c.usage) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        } catch (const ProfileError& e) {
            EXPECT_FALSE(c.usage) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A file that does not exist counts as a profile error, not a usage error.
    EXPECT_THROW(ProfileStream(dir.path() + "/none.ald", 0xF4, 0x56, {}), ProfileError);
}

TEST(ProfileResponder, ClearingCodesClearsTheStreamsCodes)
{
    TempFolder dir;
    const std::string path = dir.path() + "/p.ald";
    std::ofstream(path) << TwoMessages;
    // The responder takes ownership of the stream, so from here on the test can observe it only
    // through replies and their records.
    Responder responder({}, MemoryImage::pattern(), FaultScheduler(),
                        std::make_unique<ProfileStream>(path, 0xF4, 0x56, std::vector<int>{58}));
    // Asks for message 2, the one that defines code 58.
    const Bytes request = withChecksum({0xF4, 0x57, 0x01, 0x02});
    EXPECT_TRUE(responder.respond(request, 1).record->starts_with("2\t58\t"));
    // Mode 0x0A clears the codes and is acknowledged with a frame equal to the request. The order
    // matters: the same data request is recorded with 58 before it and with none after it.
    EXPECT_EQ(responder.respond(withChecksum({0xF4, 0x56, 0x0A}), 1).reply, withChecksum({0xF4, 0x56, 0x0A}));
    EXPECT_TRUE(responder.respond(request, 1).record->starts_with("2\tnone\t"));
    const Response other = responder.respond(withChecksum({0xF4, 0x57, 0x01, 0x01}), 1);
    EXPECT_TRUE(other.reply.empty()) << "no message 1";
    EXPECT_FALSE(other.echo.empty()) << "but the wire carries the request";
}
