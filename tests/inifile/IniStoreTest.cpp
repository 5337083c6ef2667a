// The file store's rules as a table: the file's bytes before, one call, and
// the result and the file's bytes after.

#include "IniFile.h"
#include "MemoryIniStorage.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Call has a branch for each of these and turns the result into text, so that one Expect field
// serves them all.
enum class Op { Read, Write, Erase, Keys };

// One row of the table. The helpers below fill the fields in this order, so a field added or moved
// here must be changed in all four of them.
struct StoreCase {
    std::string Name;
    std::optional<std::string> Before;   // nothing: no file
    Op Call;
    std::string Section, Key, Text;      // Text: the default of a read, the value of a write
    std::string Expect;                  // read: the value; keys: joined by "|"; else "true"/"false"
    std::optional<std::string> After;    // for writes and erases; reads and listings change nothing
};

// Not the same as an empty string, which stands for a file that exists and has no bytes.
const std::optional<std::string> NoFile;

// before goes in twice, as the file before and the file expected after, so a read that changed a
// byte would fail. It is copied both times; moving it into the first field would leave nothing
// sure for the second.
StoreCase Read(std::string name, std::optional<std::string> before, std::string sec, std::string key,
               std::string def, std::string expect)
{
    return {std::move(name), before, Op::Read, std::move(sec), std::move(key), std::move(def), std::move(expect), before};
}

// As with Read, the file has to stay as it was. Key and Text are empty because a listing takes
// neither.
StoreCase Keys(std::string name, std::optional<std::string> before, std::string sec, std::string expect)
{
    return {std::move(name), before, Op::Keys, std::move(sec), "", "", std::move(expect), before};
}

// after is given in full even for refused writes, where it repeats before: a refusal must leave
// the bytes alone and must not create a file.
StoreCase Write(std::string name, std::optional<std::string> before, std::string sec, std::string key,
                std::string value, bool ok, std::optional<std::string> after)
{
    return {std::move(name), std::move(before), Op::Write, std::move(sec), std::move(key), std::move(value),
            ok ? "true" : "false", std::move(after)};
}

// ok is true also when there is nothing to erase; the missing section and the missing file both
// expect success.
StoreCase Erase(std::string name, std::optional<std::string> before, std::string sec, bool ok,
                std::optional<std::string> after)
{
    return {std::move(name), std::move(before), Op::Erase, std::move(sec), "", "", ok ? "true" : "false",
            std::move(after)};
}

std::string Join(const std::vector<std::string> &keys)
{
    std::string s;
    // No separator comes before the first key, so one key stands alone and an empty list gives an
    // empty string, which is what the cases without keys expect.
    for (std::size_t i = 0; i < keys.size(); ++i)
        s += (i ? "|" : "") + keys[i];
    return s;
}

// Keys of 99 characters take 100 of the 16384 of a key list, so 163 of them
// leave 84 characters.
std::string LongKey(int i) { return std::string(96, 'k') + std::to_string(100 + i); }

// Numbering from 100 keeps three digits for up to 900 keys, so each key has 96 + 3 = 99 characters
// and the count alone sets the space they take.
std::string ManyLongKeys(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += LongKey(i) + "=1\r\n";
    return s;
}

// The listing expected for the section that ManyLongKeys writes, in the same order.
std::string JoinedLongKeys(int count)
{
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(LongKey(i));
    return Join(keys);
}

// The longest value a read gives whole. With V3000 it covers both sides of the limit: 2047
// characters come back unchanged and 3000 come back as the first 2047.
const std::string V2047(2047, 'v');
const std::string V3000(3000, 'v');
// 1048576 characters on one line, which the reader has to pass in full to find the key behind it.
const std::string Mega(1 << 20, 'x');

// The two budget cases rest on exact sums. 163 long keys take 16300 of the 16384, which leaves 84.
// A key of 83 characters takes 84 and fits. One of 90 would take 91, and the listing ends there:
// the later key z is left out although its 2 would still fit. Change the length of LongKey and
// both cases lose their meaning.
std::vector<StoreCase> StoreCases()
{
    // A new line copies the line end before it: after x=1 with LF, z=3 gets LF though the headers
    // end in CR. With no line end to copy, CRLF is used. A changed entry is rewritten as key=value
    // with its old key spelling and its own line end, while an equal value leaves even the blanks
    // alone. A line that would read back as a header is refused: "[x" with "y]" gives "[x=y]", but
    // "[x=y" has no closing bracket and is accepted.
    return {
        // ---- Reading a key
        Read("MissingFileGivesDefault", NoFile, "S", "K", "dflt", "dflt"),
        Read("MissingSectionGivesDefault", "[T]\r\nK=1\r\n", "S", "K", "dflt", "dflt"),
        Read("MissingKeyGivesDefault", "[S]\r\nJ=1\r\n", "S", "K", "dflt", "dflt"),
        Read("EmptyFileGivesDefault", "", "S", "K", "dflt", "dflt"),
        Read("PresentEmptyValueIsEmpty", "[S]\r\nK=\r\n", "S", "K", "dflt", ""),
        Read("BlankValueIsEmpty", "[S]\r\nK=   \r\n", "S", "K", "dflt", ""),
        Read("SectionAndKeyIgnoreCase", "[aldl]\r\nmessageid=$F5\r\n", "ALDL", "MessageID", "$F4", "$F5"),
        Read("BlanksAroundKeyAndValueDropped", "[S]\r\n  Foo  =  1 2  \r\n", "S", "Foo", "", "1 2"),
        Read("TabsAroundKeyAndValueDropped", "[S]\n\tK\t=\tv\t\n", "S", "K", "", "v"),
        Read("BlanksAroundRequestedNamesDropped", "[S]\nK=1\n", " S ", "\tK ", "", "1"),
        Read("BlankInsideKeyIsPartOfIt", "[S]\nGet Bus=1\n", "S", "Get Bus", "", "1"),
        Read("ValueRunsPastFurtherEquals", "[S]\nK=b=c\n", "S", "K", "", "b=c"),
        Read("FirstOccurrenceWins", "[S]\nK=1\nk=2\n", "S", "K", "", "1"),
        Read("FirstSectionOfANameCounts", "[S]\nA=1\n[T]\nB=2\n[S]\nA=9\nC=3\n", "S", "A", "", "1"),
        Read("SecondSectionOfANameIsNotRead", "[S]\nA=1\n[T]\nB=2\n[S]\nA=9\nC=3\n", "S", "C", "dflt", "dflt"),
        Read("CrOnlyLineEnds", "[S]\rA=1\rB=2\r", "S", "B", "", "2"),
        Read("CrLfLineEndsNotInValue", "[S]\r\nA=1\r\n", "S", "A", "", "1"),
        Read("LfCrIsTwoLineEnds", "[S]\n\rA=1\n\r", "S", "A", "", "1"),
        Read("LastLineWithoutLineEnd", "[S]\nA=1", "S", "A", "", "1"),
        Read("EntriesBeforeFirstHeaderBelongNowhere", "A=1\n[S]\nB=2\n", "S", "A", "dflt", "dflt"),
        Read("TextWithoutEqualsIsNoKey", "[S]\n; note\nplain text\nA=1\n", "S", "plain text", "dflt", "dflt"),
        Read("EntryAfterCommentsFound", "[S]\n; note\nplain text\n\nA=1\n", "S", "A", "", "1"),
        Read("HeaderWithBlanksAndTrailingText", "  [ S ] trailing\nA=1\n", "S", "A", "", "1"),
        Read("BracketWithoutCloseIsNoHeader", "[S]\n[T\nA=1\n", "S", "A", "", "1"),
        Read("HeaderEndsTheSection", "[S]\n[T]\nA=1\n", "S", "A", "dflt", "dflt"),
        Read("LongValueCutTo2047", "[S]\nK=" + V3000 + "\n", "S", "K", "", V2047),
        Read("Value2047ReadWhole", "[S]\nK=" + V2047 + "\n", "S", "K", "", V2047),
        Read("LongDefaultCutTo2047", NoFile, "S", "K", V3000, V2047),
        Read("KeyAfterMegabyteLine", "[S]\nL=" + Mega + "\nK=1\n", "S", "K", "", "1"),

        // ---- Listing a section's keys
        Keys("KeysInFileOrderAsSpelled", "[S]\r\nb=1\r\n A =2\r\nc=\r\n", "S", "b|A|c"),
        Keys("KeysListedOnce", "[S]\nA=1\na=2\nB=3\n", "S", "A|B"),
        Keys("KeysSkipCommentsAndBlankNames", "[S]\n; c\ntext\n=x\n  =y\n\nA=1\n;x=2\n", "S", "A|;x"),
        Keys("KeysOfFirstSectionOnly", "[S]\nA=1\n[s]\nB=2\n", "S", "A"),
        Keys("KeysOfMissingSection", "[T]\nA=1\n", "S", ""),
        Keys("KeysOfMissingFile", NoFile, "S", ""),
        Keys("KeysWithCrOnlyLineEnds", "[T]\rX=0\r[S]\rA=1\rB=2", "S", "A|B"),
        Keys("KeyListStopsAtFirstKeyThatDoesNotFit",
             "[S]\r\n" + ManyLongKeys(163) + std::string(90, 'm') + "=1\r\nz=1\r\n", "S", JoinedLongKeys(163)),
        Keys("KeyListTakesAKeyThatFitsExactly", "[S]\r\n" + ManyLongKeys(163) + std::string(83, 'm') + "=1\r\n", "S",
             JoinedLongKeys(163) + "|" + std::string(83, 'm')),

        // ---- Writing a key
        Write("WriteCreatesFile", NoFile, "S", "K", "v", true, "[S]\r\nK=v\r\n"),
        Write("WriteIntoEmptyFile", "", "S", "K", "v", true, "[S]\r\nK=v\r\n"),
        Write("WriteReplacesFirstOccurrence", "[S]\r\nK=1\r\nK=2\r\n", "S", "K", "9", true, "[S]\r\nK=9\r\nK=2\r\n"),
        Write("WriteKeepsKeySpellingAndLineEnd", "[S]\n  key = 1 \n", "S", "KEY", "2", true, "[S]\nkey=2\n"),
        Write("WriteAppendsAfterLastEntryOfSection", "[A]\nx=1\n\n[B]\ny=2\n", "A", "z", "3", true,
              "[A]\nx=1\nz=3\n\n[B]\ny=2\n"),
        Write("WriteAppendsSectionAfterBlankLine", "[A]\nx=1\n", "B", "y", "2", true, "[A]\nx=1\n\n[B]\ny=2\n"),
        Write("WriteAppendsSectionAfterExistingBlankLine", "[A]\nx=1\n\n", "B", "y", "2", true,
              "[A]\nx=1\n\n[B]\ny=2\n"),
        Write("WriteEndsUnfinishedLastLine", "[A]\nx=1", "A", "z", "3", true, "[A]\nx=1\nz=3\n"),
        Write("WriteNewSectionAfterUnfinishedLine", "[A]\nx=1", "B", "y", "2", true, "[A]\nx=1\n\n[B]\ny=2\n"),
        Write("WriteFollowsCrOnlyLineEnds", "[A]\rx=1\r", "A", "y", "2", true, "[A]\rx=1\ry=2\r"),
        Write("WriteTakesLineEndOfLineBefore", "[A]\rx=1\n\n[B]\r", "A", "z", "3", true,
              "[A]\rx=1\nz=3\n\n[B]\r"),
        Write("WriteNewSectionTakesLastLineEnd", "[A]\nx=1\r", "B", "y", "2", true, "[A]\nx=1\r\r[B]\ry=2\r"),
        Write("WriteReplacesUnfinishedLastLine", "[S]\r\nK=1", "S", "K", "2", true, "[S]\r\nK=2"),
        Write("WriteEmptyValueAsKeyEquals", "[S]\r\nK=1\r\n", "S", "K", "", true, "[S]\r\nK=\r\n"),
        Write("WriteNewEmptyValue", "[S]\r\n", "S", "X", "", true, "[S]\r\nX=\r\n"),
        Write("WriteGoesToFirstOfDuplicateSections", "[S]\nA=1\n[T]\n[S]\nB=2\n", "S", "B", "3", true,
              "[S]\nA=1\nB=3\n[T]\n[S]\nB=2\n"),
        Write("WriteKeepsComments", "; top\n[S]\n; about A\nA=1\nnote\n", "S", "A", "2", true,
              "; top\n[S]\n; about A\nA=2\nnote\n"),
        Write("WriteAppendsBeforeTrailingText", "; top\n[S]\n; about A\nA=1\nnote\n", "S", "B", "1", true,
              "; top\n[S]\n; about A\nA=1\nB=1\nnote\n"),
        Write("WriteIntoSectionWithoutEntries", "[S]\n[T]\n", "S", "A", "1", true, "[S]\nA=1\n[T]\n"),
        Write("WriteIntoUnfinishedHeaderLine", "[S]", "S", "A", "1", true, "[S]\r\nA=1\r\n"),
        Write("WriteValueAsGiven", NoFile, "S", "K", " v ", true, "[S]\r\nK= v \r\n"),
        Write("WriteKeyAndSectionTrimmed", NoFile, " S ", " K ", "v", true, "[S]\r\nK=v\r\n"),
        Write("WriteMatchesSectionIgnoringCase", "[aldl]\n", "ALDL", "X", "1", true, "[aldl]\nX=1\n"),
        Write("WriteIgnoresEntriesBeforeFirstHeader", "A=1\n[S]\n", "S", "A", "2", true, "A=1\n[S]\nA=2\n"),
        Write("WriteSameValueLeavesBytes", "[S]\n K = 1\n", "S", "K", "1", true, "[S]\n K = 1\n"),
        Write("WriteKeyStartingWithBracket", "[S]\n", "S", "[x", "y", true, "[S]\n[x=y\n"),
        Write("RefuseLineBreakInValue", "[S]\nA=1\n", "S", "A", "x\n[T]", false, "[S]\nA=1\n"),
        Write("RefuseCarriageReturnInKey", "[S]\nA=1\n", "S", "B\rC", "1", false, "[S]\nA=1\n"),
        Write("RefuseLineBreakInSection", NoFile, "S\nT", "A", "1", false, NoFile),
        Write("RefuseBracketInSection", NoFile, "a]b", "A", "1", false, NoFile),
        Write("RefuseEqualsInKey", "[S]\n", "S", "a=b", "1", false, "[S]\n"),
        Write("RefuseBlankKey", "[S]\n", "S", "  ", "1", false, "[S]\n"),
        Write("RefuseKeyThatReadsAsHeader", "[S]\nA=1\n", "S", "[x]", "1", false, "[S]\nA=1\n"),
        Write("RefuseKeyAndValueThatReadAsHeader", "[S]\nA=1\n", "S", "[x", "y]", false, "[S]\nA=1\n"),

        // ---- Erasing a section
        Erase("EraseRemovesHeaderAndEntries", "[A]\nx=1\n\n[B]\ny=2\n", "A", true, "[B]\ny=2\n"),
        Erase("EraseLastSection", "[A]\nx=1\n\n[B]\ny=2\n", "B", true, "[A]\nx=1\n\n"),
        Erase("EraseMissingSectionChangesNothing", "[A]\nx=1\n", "B", true, "[A]\nx=1\n"),
        Erase("EraseInMissingFileCreatesNothing", NoFile, "A", true, NoFile),
        Erase("EraseFirstOfDuplicateSections", "[S]\nA=1\n[S]\nB=2\n", "S", true, "[S]\nB=2\n"),
        Erase("EraseIgnoresCaseWithCrOnlyLineEnds", "[a]\rx=1\r[b]\ry=2\r", "A", true, "[b]\ry=2\r"),
        Erase("EraseKeepsEntriesBeforeFirstHeader", "A=1\n[S]\nB=2\n", "S", true, "A=1\n"),

        // ---- A UTF-8 byte-order mark is read past and kept; UTF-16 is never written
        Read("MarkBeforeFirstHeader", "\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K", "dflt", "1"),
        Keys("MarkBeforeFirstHeaderKeys", "\xEF\xBB\xBF[S]\r\nA=1\r\nB=2\r\n", "S", "A|B"),
        Write("MarkKeptByWrite", "\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K", "2", true, "\xEF\xBB\xBF[S]\r\nK=2\r\n"),
        Write("MarkKeptWhenNothingChanges", "\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K", "1", true,
              "\xEF\xBB\xBF[S]\r\nK=1\r\n"),
        Write("MarkAloneThenSection", "\xEF\xBB\xBF", "S", "K", "1", true, "\xEF\xBB\xBF[S]\r\nK=1\r\n"),
        Erase("MarkKeptByEraseOfFirstSection", "\xEF\xBB\xBF[S]\nK=1\n[T]\nJ=2\n", "S", true, "\xEF\xBB\xBF[T]\nJ=2\n"),
        Write("Utf16LeNotWritten", std::string("\xFF\xFE[\0S\0]\0", 8), "S", "K", "1", false,
              std::string("\xFF\xFE[\0S\0]\0", 8)),
        Write("Utf16BeNotWritten", std::string("\xFE\xFF\0[\0S\0]", 8), "S", "K", "1", false,
              std::string("\xFE\xFF\0[\0S\0]", 8)),
        // Without a mark nothing is guessed: NUL bytes the store itself may have written stay writable.
        Write("NulBytesWithoutAMarkStayWritable", std::string("[\0S\0]\0\r\0\n\0", 10), "S", "K", "1", true,
              std::string("[\0S\0]\0\r\0\n\0", 10) + "\r\r[S]\rK=1\r"),
    };
}

// The case's one call, and what it gave as the table writes it.
std::string Call(TIniFile &ini, const StoreCase &c)
{
    // The texts "true" and "false" must match those the Write and Erase helpers put into Expect.
    switch (c.Call) {
    case Op::Read: return ini.ReadString(c.Section, c.Key, c.Text);
    case Op::Keys: return Join(ini.ReadSectionKeys(c.Section));
    case Op::Write: return ini.WriteString(c.Section, c.Key, c.Text) ? "true" : "false";
    case Op::Erase: return ini.EraseSection(c.Section) ? "true" : "false";
    }
    // Reached just for a value outside the enum. There is no default label, so compilers that
    // check switches can point out an Op added without a branch.
    return "<no call>";
}

// Both tests below run over the whole table, once on disk and once in memory, so a new row is
// checked against both storages.
class StoreTable : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreTable, FileBeforeCallAndFileAfter)
{
    const StoreCase &c = GetParam();
    TempFolder dir;
    const std::string path = dir.Path("f.ini");
    // An empty string still creates a file; only a missing value leaves the folder empty.
    if (c.Before)
        PutBytes(path, *c.Before);
    TIniFile ini(path);

    // The call comes first, because the two checks after it look at what it left on the disk.
    EXPECT_EQ(Call(ini, c), c.Expect);
    // An After of nothing has to match a missing file and not an empty one, as with a refused
    // write to a file that was not there.
    EXPECT_EQ(GetBytes(path), c.After);
    EXPECT_EQ(dir.Names(), c.After ? std::vector<std::string>{"f.ini"} : std::vector<std::string>{})
        << "no temporary file may stay behind";
}

// The storage seam carries the whole behaviour: the same call on the same
// bytes held in memory gives the same result and the same bytes.
TEST_P(StoreTable, SameThroughAStorageInMemory)
{
    const StoreCase &c = GetParam();
    // Each case gets its own storage, so no file is carried over from the row before.
    MemoryIniStorage memory;
    const std::string path = "/mem/f.ini";
    if (c.Before)
        memory.Files[path] = *c.Before;
    // Given with backslashes while the bytes are held under "/mem/f.ini". The call finds them only
    // if the name is converted before it reaches the storage.
    TIniFile ini("\\mem\\f.ini", memory);

    EXPECT_EQ(Call(ini, c), c.Expect);
    // Looked up with find, because indexing with [] would add an empty file and a missing one
    // could no longer be told apart.
    const auto file = memory.Files.find(path);
    EXPECT_EQ(file == memory.Files.end() ? std::nullopt : std::optional<std::string>(file->second), c.After);
    // At most the one file: a temporary one left in the storage would make two.
    EXPECT_LE(memory.Files.size(), 1u);
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rules, StoreTable, ::testing::ValuesIn(StoreCases()),
                         [](const auto &info) { return info.param.Name; });

// What is written reads back: the value (less blanks around it) under every
// spelling of the key, and all other entries as they were.
TEST(StoreRoundTrip, WrittenValuesReadBack)
{
    TempFolder dir;
    TIniFile ini(dir.Path("r.ini"));
    // Value is what is written and Read what a later read should give. They differ where there are
    // blanks to trim: " 20 " reads as "20".
    struct {
        const char *Section, *Key, *Value, *Read;
    } writes[] = {
        {"ALDL", "MessageID", "$F4", "$F4"},   {"ALDL", "Command", "$F4,$56", "$F4,$56"},
        {"aldl", "messageid", "$F5", "$F5"},   {"PORT", "parity", "", ""},
        {"PORT", "t1", " 20 ", "20"},          {"WORDS", "[x", "y", "y"},
        {"WORDS", ";c", "1", "1"},             {"WORDS", "Get Bus", "=$00", "=$00"},
    };
    // All writes are done before the first read, so each value also has to survive the writes that
    // follow it. The one to "aldl" and "messageid" replaces the first entry and adds no second
    // one.
    for (const auto &w : writes)
        ASSERT_TRUE(ini.WriteString(w.Section, w.Key, w.Value)) << w.Key;
    EXPECT_EQ(ini.ReadString("ALDL", "MESSAGEID", "-"), "$F5");
    EXPECT_EQ(ini.ReadString("ALDL", "Command", "-"), "$F4,$56");
    // The default "-" tells a stored empty value from a missing key, which would give "-".
    EXPECT_EQ(ini.ReadString("PORT", "parity", "-"), "");
    EXPECT_EQ(ini.ReadString("PORT", "t1", "-"), "20");
    EXPECT_EQ(ini.ReadString("WORDS", "[X", "-"), "y");
    EXPECT_EQ(ini.ReadString("WORDS", ";c", "-"), "1");
    EXPECT_EQ(ini.ReadString("WORDS", "get bus", "-"), "=$00");
    // The keys come in the order of their first write and in the spelling of that write.
    EXPECT_EQ(ini.ReadSectionKeys("words"), (std::vector<std::string>{"[x", ";c", "Get Bus"}));
    // The later write as "messageid" changed the value but not the spelling, and added neither a
    // key nor a second section.
    EXPECT_EQ(ini.ReadSectionKeys("ALDL"), (std::vector<std::string>{"MessageID", "Command"}));
}

// The values of a listed section are those a read of each key gives.
TEST(StoreRoundTrip, SectionValuesMatchSingleReads)
{
    TempFolder dir;
    const std::string path = dir.Path("v.ini");
    // Holds one of each thing a listing has to deal with: blanks around a key, an empty value, a
    // second spelling of A, a value over the limit, a line without "=" and a section that follows.
    PutBytes(path, "[S]\r\nA = 1\r\nb=\r\na=2\r\nC=" + V3000 + "\r\nnote\r\n[T]\r\nD=4\r\n");
    TIniFile ini(path);
    IniEntries values = ini.ReadSectionValues("s");
    // A, b and C. The line a=2 repeats A, note has no "=", and D belongs to the next section.
    // ASSERT is needed because values[2] is read below.
    ASSERT_EQ(values.size(), 3u);
    for (const auto &[key, value] : values)
        EXPECT_EQ(value, ini.ReadString("S", key, "-")) << key;
    // The loop shows just that both ways of reading agree; this pins the value itself to the cut
    // length.
    EXPECT_EQ(values[2].second, V2047);
}

// Paths as the program names them: "\" or "/" between folders, relative to
// the working directory at the time of the call.
TEST(StorePaths, BackslashAndRelativePaths)
{
    TempFolder dir;
    // The folder has to be there first, as two of the names below lie inside it.
    std::filesystem::create_directory(dir.Root() / "sub");
    // The names in the table are relative, so they lead into the test's folder only while this is
    // the working directory.
    WorkingDirectory cwd(dir.Root());

    struct {
        // Given is the name passed in, OnDisk the same file as seen from the folder, and DiskPath
        // what the object should make of the name.
        const char *Given, *OnDisk, *DiskPath;
    } cases[] = {
        {".\\vs.ald", "vs.ald", "./vs.ald"},
        {"./Dashmere.ini", "Dashmere.ini", "./Dashmere.ini"},
        {"sub\\p.ald", "sub/p.ald", "sub/p.ald"},
        {"sub/q.ald", "sub/q.ald", "sub/q.ald"},
        {"plain.ini", "plain.ini", "plain.ini"},
    };
    for (const auto &c : cases) {
        TIniFile ini(c.Given);
        // FileName keeps the text as it was given, backslashes included; only DiskPath has them
        // turned into "/".
        EXPECT_EQ(ini.FileName(), c.Given);
        EXPECT_EQ(ini.DiskPath(), c.DiskPath);
        // The name itself is the value, so each file shows which case wrote it, and a backslash in
        // a value is seen to stay as it is.
        ASSERT_TRUE(ini.WriteString("S", "K", c.Given)) << c.Given;
        EXPECT_EQ(GetBytes(dir.Path(c.OnDisk)), "[S]\r\nK=" + std::string(c.Given) + "\r\n") << c.Given;
        // A second object under the "/" form of the name has to reach the same file.
        EXPECT_EQ(TIniFile(c.OnDisk).ReadString("S", "K", "-"), c.Given);
    }
}

// Opening a file object touches no disk: nothing appears, nothing fails.
TEST(StorePaths, ConstructingTouchesNothing)
{
    TempFolder dir;
    // The folder "nothing" does not exist either, so the constructor must not fail on a path it
    // could not open.
    TIniFile ini(dir.Path("nothing\\here.ini"));
    // Checked before any read, so it tests the constructor alone.
    EXPECT_TRUE(dir.Names().empty());
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
    EXPECT_TRUE(ini.ReadSectionKeys("S").empty());
}

// Something other than a file in the file's place gives defaults and refuses
// writes.
TEST(StorePaths, FolderInPlaceOfFile)
{
    TempFolder dir;
    std::filesystem::create_directory(dir.Root() / "f.ini");
    TIniFile ini(dir.Path("f.ini"));
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
    EXPECT_TRUE(ini.ReadSectionKeys("S").empty());
    // A write that replaced the folder with a new file would pass for a success, so both the false
    // here and the folder's survival below are checked.
    EXPECT_FALSE(ini.WriteString("S", "K", "v"));
    EXPECT_FALSE(ini.EraseSection("S"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Root() / "f.ini"));
    // Neither the folder itself nor the one around it may hold anything new, so a refused write
    // must clear away whatever it began.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Root() / "f.ini"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"f.ini"});
}

TEST(StorePaths, FifoInPlaceOfFileDoesNotHang)
{
    TempFolder dir;
    // Asserted, because without the pipe the path would be missing, and the read below would give
    // the default for another reason.
    ASSERT_EQ(::mkfifo(dir.Path("f.ini").c_str(), 0600), 0);
    TIniFile ini(dir.Path("f.ini"));
    // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
    // so here, so a plain blocking open would hang the test and not fail it.
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
    // The write is refused for the same reason as with a folder: what stands at the path is not a
    // regular file.
    EXPECT_FALSE(ini.WriteString("S", "K", "v"));
}

} // namespace
