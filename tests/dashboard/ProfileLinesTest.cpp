// A profile's compile errors name the file and the line where the entry
// stands, however the file lays its sections out.
#include "ProfileLines.h"

#include "Codes.h"
#include "ReplyLengths.h"
#include "Values.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

// Reads values, then codes, then lengths, and the first to throw supplies the message. A case
// about a later section therefore needs the earlier ones to compile or be absent. WithFileLine
// then turns the message's place into the file's line. A profile without errors returns
// "compiled", which matches no expected text.
std::string Compiled(const TIniFile &profile, bool converted = false)
{
    try {
        TValues values;
        values.Compile(ReadValueLines(profile));
        TCodes codes;
        codes.Compile(ReadCodeLines(profile));
        (void)ReadReplyLengths(profile);
    } catch (const EValue &e) {
        return WithFileLine(e.what(), profile, "car.ald", converted);
    } catch (const ECode &e) {
        return WithFileLine(e.what(), profile, "car.ald", converted);
    } catch (const ELength &e) {
        return WithFileLine(e.what(), profile, "car.ald", converted);
    }
    return "compiled";
}

} // namespace

// The section's own count skips comments, blank lines, empty values and a
// key written twice; the file's line is where the entry read stands.
TEST(ProfileLines, ErrorsNameTheFileLine)
{
    struct Case {
        const char *Name;
        const char *Text;
        const char *Said;
    } cases[] = {
        {"a value after comments, blanks and an empty one",
         "[MACROS]\nRpm=Oops\n\n[VALUES]\n; speeds\nEmpty=\n\nRpm=$01, 1, X*25, rpm\r\nMAP=$01, 2, X*, kPa\n",
         "car.ald line 9 - Value: MAP\rError: "},
        {"line ends of every kind", "[VALUES]\r\rA=$01,1\r\nB=$01,2\nC=$01, 99x\n", "car.ald line 5 - Value: C\rError: "},
        {"the first of a key written twice, as the store reads it",
         "[VALUES]\nA=$01,1\nB=$01,zz\nB=$01,2\n", "car.ald line 3 - Value: B\rError: "},
        {"a code", "[VALUES]\nA=$01,1\n[CODES]\n14=$01, 19.9, HOT\n", "car.ald line 4 - Code: 14\rError: "},
        {"a length", "[LENGTHS]\n$01/0=$1FF\n", "car.ald line 2 - Length: $01/0\rError: "},
        {"a section named twice: the first counts", "[VALUES]\nA=$01,bad\n[VALUES]\nA=$01,1\n",
         "car.ald line 2 - Value: A\rError: "},
    };
    const std::string path = ::testing::TempDir() + "/profile-lines.ald";
    for (const Case &c : cases) {
        // Binary mode keeps the line ends as written. The temporary stream closes at the end of
        // the statement, so the whole text is on disk before TIniFile reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.Text;
        const std::string said = Compiled(TIniFile(path));
        // What follows "Error: " is left out of the comparison, so rewording an explanation does
        // not break these cases.
        EXPECT_EQ(said.substr(0, std::string(c.Said).size()), c.Said) << c.Name << ": " << said;
    }
    // A definition converted in memory has no lines of its own to point at.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[VALUES]\nA=$01,bad\n";
    EXPECT_EQ(Compiled(TIniFile(path), true).substr(0, 24), "car.ald - Value: A\rError");
    // A message that names no place gets the file's name put in front.
    EXPECT_EQ(WithFileLine("Cannot read it", TIniFile(path), "car.ald", false), "car.ald: Cannot read it");
    std::remove(path.c_str());
}

TEST(ProfileLines, KeyLineAsTheStoreReads)
{
    const std::string path = ::testing::TempDir() + "/key-line.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "\xEF\xBB\xBF[A]\nx=1\n [ b ] tail\n  X = 2\nx=3\n";
    const TIniFile ini(path);
    EXPECT_EQ(ini.KeyLine("A", "x"), std::optional<std::size_t>(2));
    EXPECT_EQ(ini.KeyLine("B", "x"), std::optional<std::size_t>(4));
    EXPECT_EQ(ini.KeyLine("B", "y"), std::nullopt);
    EXPECT_EQ(ini.KeyLine("C", "x"), std::nullopt);
    // A missing file answers like a missing key or section, with no line.
    EXPECT_EQ(TIniFile(path + ".missing").KeyLine("A", "x"), std::nullopt);
    std::remove(path.c_str());
}
