// Files saved by editors in other forms, through each reader: a UTF-8
// byte-order mark is skipped and the first section read; UTF-16 is refused
// by name; a load and save without edits keeps a marked file's bytes.

#include "IniFile.h"
#include "SetupValues.h"
#include "Streams.h"
#include "TempFolder.h"
#include "TextEncoding.h"
#include "TraceReader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string Mark = "\xEF\xBB\xBF";

// UTF-16 of ASCII text, with or without its mark.
std::string Utf16(std::string_view text, bool little, bool mark)
{
    // The mark comes before the text and is not made by the loop, so an empty text gives the two
    // mark bytes alone, or nothing when no mark is wanted.
    std::string s = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (char c : text) {
        // Each character becomes two bytes, with the zero byte second for little-endian and first
        // for big-endian: "A" gives 41 00 or 00 41. This is right for ASCII alone, because the
        // other byte is fixed at zero.
        s += little ? c : '\0';
        s += little ? '\0' : c;
    }
    return s;
}

struct FormCase {
    const char *Name;
    // A plain function pointer. The lambdas in Forms convert to it because they capture nothing;
    // Mark is reached as a constant of the namespace.
    std::string (*Make)(std::string_view text);
    bool Refused;
};

const FormCase Forms[] = {
    {"Plain", [](std::string_view t) { return std::string(t); }, false},
    {"Utf8Mark", [](std::string_view t) { return Mark + std::string(t); }, false},
    {"Utf16LeMark", [](std::string_view t) { return Utf16(t, true, true); }, true},
    {"Utf16BeMark", [](std::string_view t) { return Utf16(t, false, true); }, true},
    {"Utf16LeNoMark", [](std::string_view t) { return Utf16(t, true, false); }, true},
    {"Utf16BeNoMark", [](std::string_view t) { return Utf16(t, false, false); }, true},
};

// Runs each of its tests once per entry of Forms. A test builds its bytes with c.Make and then
// expects values or a refusal, as c.Refused says.
class FileForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(FileForms, ProfileAndSettingsFirstSectionReadOrRefused)
{
    const FormCase &c = GetParam();
    TempFolder dir;
    PutBytes(dir.Path("vs.ald"), c.Make("[ALDL]\r\nMessageID=$E4\r\n[WORDS]\r\nA=1\r\n"));
    PutBytes(dir.Path("Dashmere.ini"), c.Make("[PORT]\r\nport=4\r\n"));
    const TIniFile profile(dir.Path("vs.ald")), settings(dir.Path("Dashmere.ini"));
    TSetupValues v;
    if (c.Refused) {
        // Load has to throw. If it returns, FAIL ends the test, and an exception of another type
        // passes the catch by and fails the test as well.
        try {
            v.Load(profile, settings);
            FAIL() << "a UTF-16 profile was taken";
        } catch (const ETextEncoding &e) {
            // Both files are UTF-16 here and the message names the profile, so the refusal of the
            // settings file needs its own CheckEncoding call below.
            EXPECT_EQ(std::string(e.what()), dir.Path("vs.ald") + " is saved as UTF-16; save it as UTF-8");
        }
        EXPECT_THROW(settings.CheckEncoding(), ETextEncoding);
        return;
    }
    v.Load(profile, settings);
    EXPECT_EQ(v.MsgId, "$E4");
    EXPECT_EQ(v.Port, "4");
    EXPECT_EQ(v.Words, Lines{"A=1"});
}

TEST_P(FileForms, TraceFirstLineReadOrRefused)
{
    const FormCase &c = GetParam();
    TempFolder dir;
    const std::string path = dir.Path("t.alt");
    PutBytes(path, c.Make("Send: $F4,$56,$01,$B5\r\nRecv: $F4,$57,$01,$B4\r\n"));
    if (c.Refused) {
        try {
            TTraceReader log(path);
            FAIL() << "a UTF-16 trace was taken";
        } catch (const ETraceOpen &e) {
            EXPECT_EQ(std::string(e.what()), path + " is saved as UTF-16; save it as UTF-8");
        }
        return;
    }
    TTraceReader log(path);
    TTraceEntry e;
    // Next can return false because of damage, so the message carries the damage text. ASSERT
    // stops the test here because the checks below read e.
    ASSERT_TRUE(log.Next(e)) << (log.Damage() ? log.Damage()->Text() : "");
    EXPECT_EQ(e.Line, 1u);
    // c.Make("") is the mark alone, so its size is where the first line starts: 0 for Plain and 3
    // for Utf8Mark.
    EXPECT_EQ(e.Offset, c.Make("").size()) << "offsets count the file's bytes, the mark too";
    EXPECT_EQ(e.Reply, (std::vector<uint8_t>{0xF4, 0x57, 0x01, 0xB4}));
    // The Send and Recv lines make one entry. The second call returns false with no damage set,
    // which tells the end of the log from a broken line.
    EXPECT_FALSE(log.Next(e));
    EXPECT_FALSE(log.Damage());
}

TEST_P(FileForms, StreamProfileNameRead)
{
    const FormCase &c = GetParam();
    if (c.Refused)
        GTEST_SKIP() << "a listing names a UTF-16 file by its file name; using it refuses it";
    TempFolder dir;
    PutBytes(dir.Path("a.ald"), c.Make("[STREAM]\r\nName=A274\r\n"));
    const auto found = ListStreams({dir.Path("")});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Name, "A274");
}

INSTANTIATE_TEST_SUITE_P(Forms, FileForms, ::testing::ValuesIn(Forms),
                         [](const auto &info) { return std::string(info.param.Name); });

// Loading a marked profile and settings and saving them back without edits
// leaves both files byte for byte.
TEST(FileForms, MarkedFilesSavedBackKeepTheirBytes)
{
    TempFolder dir;
    // The expected bytes include Mark, so a save that dropped it would differ from the first byte
    // on.
    const std::string profileBytes = Mark + "[ALDL]\r\nMessageID=$E4\r\nBaseLength=$56\r\nWait=10\r\nPktSize=12\r\n"
                                            "Command=$E4,$56\r\n\r\n[WORDS]\r\nA=1\r\n\r\n[MACROS]\r\nM=A\r\n";
    const std::string settingsBytes = Mark + "[ALDL]\r\nEcho=Y\r\nHex=Y\r\n\r\n[PORT]\r\nport=4\r\nbaud=8192\r\n"
                                             "data=8\r\nparity=None\r\nstop=1\r\nt1=20\r\nt2=10\r\nt3=50\r\n";
    PutBytes(dir.Path("vs.ald"), profileBytes);
    PutBytes(dir.Path("Dashmere.ini"), settingsBytes);
    TIniFile profile(dir.Path("vs.ald")), settings(dir.Path("Dashmere.ini"));
    TSetupValues v;
    v.Load(profile, settings);
    // Save gets the values that Load has just taken. Order, blank lines and line ends are compared
    // too, so writing equal values must not move or reformat an entry.
    v.Save(profile, settings);
    EXPECT_EQ(GetBytes(dir.Path("vs.ald")), profileBytes);
    EXPECT_EQ(GetBytes(dir.Path("Dashmere.ini")), settingsBytes);
}

TEST(TextForms, NulBytesOfOtherShapesAreNotUtf16)
{
    // The length is passed because a string built from the bare literal would end at the NUL: one
    // byte here, none for the pair below.
    EXPECT_EQ(TextFormOf(std::string("A\0", 2)), TTextForm::Utf16Le);
    EXPECT_EQ(TextFormOf(std::string("\0A", 2)), TTextForm::Utf16Be);
    // Seven bytes of text and four NULs make 11. The NULs stand together at the end and not in
    // every other byte, so the form stays Utf8.
    EXPECT_EQ(TextFormOf(std::string("[S]\r\nK=\0\0\0\0", 11)), TTextForm::Utf8);
    EXPECT_EQ(TextFormOf(""), TTextForm::Utf8);
    // Two of the three mark bytes are not a mark, and the check has to cope with a text shorter
    // than a whole one.
    EXPECT_EQ(TextFormOf("\xEF\xBB"), TTextForm::Utf8);
}

} // namespace
