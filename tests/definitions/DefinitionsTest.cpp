// The .adx and .ads readers on hand-written files: what each element becomes
// in the profile, what is left out and why, files refused whole, --convert's
// text written twice, and values decoded as the file's own equations say.
#include "Codes.h"
#include "Definition.h"
#include "IniFile.h"
#include "SetupValues.h"
#include "TempFolder.h"
#include "TextFiles.h"
#include "Values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

const std::string Files = DEFINITIONS_DIR;
const std::string Streams = STREAMS_SOURCE;

// Imports any kind of profile the tests use, .adx, .ads or .ald, and writes it as .ald text. The
// import's notes are dropped, so a test that cares about what was left out calls ImportProfile
// itself.
std::string Converted(const std::string &path) { return WriteAld(ImportProfile(path).Profile); }

// Binary mode keeps the NULs, UTF-16 pairs and stray bytes of the test data exactly as given. The
// stream is a temporary, destroyed at the end of its statement, so the file is flushed and closed
// before the path is returned and can be read at once. A second call with the same name replaces
// the file, which the loops below rely on.
std::string Write(const TempFolder &dir, const std::string &name, const std::string &bytes)
{
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A small .adx around `items` (a monitor macro for one message, 20 data bytes).
std::string SmallAdx(const std::string &items, bool selfClosedRoot = false)
{
    const std::string head = "<ADXHEADER><monitorcmd>M</monitorcmd></ADXHEADER>"
                             "<ADXCSENDCOMMAND id=\"C\" idhash=\"0x1\"><bytestring>F4 57 01 00</bytestring>"
                             "<SNDCMDCHECKSUM type=\"2\"/></ADXCSENDCOMMAND>"
                             "<ADXCLISTENPACKET id=\"P\" idhash=\"0x2\"><packetbodylength>23</packetbodylength>"
                             "<packetoffsetinbody>3</packetoffsetinbody><packetsize>20</packetsize></ADXCLISTENPACKET>"
                             "<ADXMACRO id=\"M\" idhash=\"0x3\"><NODE commandID=\"C\"/><NODE commandID=\"P\"/></ADXMACRO>\n";
    // With a self-closed root there is no closing tag either: the head and the items stand after
    // the root element, not inside it.
    return selfClosedRoot ? "<ADXFORMAT version=\"1.01\"/>\n" + head + items
                          : "<ADXFORMAT version=\"1.01\">\n" + head + items + "</ADXFORMAT>\n";
}

// The [VALUES] entries as name=line text, in the profile's order, without the rest of the profile.
// A profile with no such section gives an empty string, so a case whose one value was left out can
// simply expect "".
std::string ValueLines(const TImported &imported)
{
    std::string text;
    if (const IniEntries *values = imported.Profile.Find("VALUES"))
        for (const auto &[name, line] : *values)
            text += name + "=" + line + "\n";
    return text;
}

// Compares the whole converted text and the whole list of notes, so an element of full.adx that
// silently vanished, or a note too many, fails as surely as a wrong value. Both comparisons depend
// on order: the profile's entries as written out, and the notes by rising line number.
TEST(Adx, EveryElementBecomesTheProfileOrANote)
{
    const TImported adx = ImportProfile(Files + "/full.adx");
    // Several numbers here can be worked out. The command's last byte makes its sum zero in eight
    // bits: $F4+$57+$01+$00 is $14C, and $4C+$B4 is $100. A length is BaseLength plus the data
    // bytes: $56+20 is $6A for message 0 and $56+10 is $60 for message 1. The lookup table becomes
    // one nested condition with a slope for each stretch: (100-150)/64 is -0.78125 and (40-100)/64
    // is -0.9375.
    EXPECT_EQ(WriteAld(adx.Profile),
              "[ALDL]\nMessageID=$F4\nBaseLength=$56\nWait=10\nPktSize=12\nCommand=$F4,$57,$01,$00,$B4\n"
              "[DEFINITION]\nSource=full.adx\nTitle=Test ECM, two messages\nBaud=8192\n"
              "[LENGTHS]\n$01/0=$6A\n$01/1=$60\n"
              "[MACROS]\nData_Stream=$08,($01,$00),($01,$01),*\nConnect=$08\nMonitor=($01,$00),($01,$01)\n"
              "[VALUES]\n"
              "Coolant Temp=$01/0, 5, \"X * 0.75 + -40\", °C\n"
              "Engine Speed=$01/0, 10-11, \"X / 4\", rpm\n"
              "Reference Period=$01/0, 13-12, \"6553.6 / X\", ms\n"
              "Spark Advance=$01/0, 14, \"(X>127?X-256:X) * 0.5\", deg\n"
              "Air/Fuel=$01/0, 15, \"(X/1000 + 0.5) * 14.7\"\n"
              "Coolant Temp F=$01/0, 5, \"(X * 0.75 + -40) * 1.8 + 32\", °F\n"
              "Intake Air Temp=$01/0, 6, X<=0?150:X<=64?150+(X-0)*(-0.78125):X<=128?100+(X-64)*(-0.9375):"
              "X<=255?40+(X-128)*(-0.6299212598425197):(-40), °C\n"
              "Trans Temp=$01/1, 2, \"X - 40\", °C\n"
              "Closed Loop=$01/0, 3.1\n"
              "In Gear=$01/0, 3.2, 1-X\n"
              "[CODES]\n12=$01/0, 1.7, \"Crank Sensor/System Check\"\n14=$01/0, 1.6, \"Coolant Sensor High\"\n");
    // Elements left out for one shared reason get one note with a count, such as "(2 elements)",
    // while a value that cannot be carried gets its own note by name. The two circle notes show
    // how a reason is passed along: Circle A fails through Circle B, whose reason is quoted inside
    // it, until the chain comes back to A and says so.
    const std::vector<std::string> notes = {
        "line 9: connectcmd: its requests are sent again before each round of the monitor's (a macro repeats from "
        "its first item)",
        "line 11: DEPENDSONPLUGIN \"ecmhelper.dll\" is ignored: a Windows library of the other tool; what it computes "
        "is not carried",
        "line 24: ADXCSENDCOMMAND \"BadSum\" is not carried: the last byte of its bytestring is not its checksum (and "
        "it has no SNDCMDCHECKSUM)",
        "line 27: not carried: the listentimeout of ADXCLISTENPACKET (2 elements): time-outs are settings in Brivano "
        "(the Port tab, brivano-run --t1 --t2 --t3)",
        "line 39: not carried: ADXCLISTENSILENCE: Brivano lets the line go quiet before each request by itself (its "
        "Wait and time-outs)",
        "line 53: not carried: the display settings of ADXVALUE (range, alarms, digcount): Brivano shows every "
        "digit, and ranges and alarms are the other tool's",
        "line 118: ADXVALUE \"Boost\" is not carried: its equation calls lbar, a function Brivano's formulas do not "
        "have",
        "line 124: ADXVALUE \"Far Away\" is not carried: it lies outside its packet (byte 48 of 20 data bytes)",
        "line 127: ADXVALUE \"Float Ratio\" is not carried: it is a floating-point number: Brivano reads whole "
        "numbers",
        "line 132: ADXVALUE \"Circle A\" is not carried: its equation's B links to ADXVALUE \"Circle B\", which is "
        "not carried: its equation's A links to ADXVALUE \"Circle A\", which is not carried: the links go round in "
        "a circle",
        "line 137: ADXVALUE \"Circle B\" is not carried: its equation's A links to ADXVALUE \"Circle A\", which is "
        "not carried: the links go round in a circle",
        "line 142: ADXVALUE \"Speed & Coolant\" is not carried: its equation joins its own raw value with a value "
        "read from other bytes; a profile's formula reads one",
        "line 149: ADXVALUE \"Orphan\" is not carried: its parentcmdidhash 0x0000DEAD names no packet or request of "
        "the file",
        "line 153: not carried: the on and off texts of ADXBITMASK (truestring, falsestring) (2 elements): Brivano "
        "shows a bit as 1 or 0",
        "line 181: ADXBITMASK \"Idle Mode\" is not carried: its mask 03 is not one bit",
        "line 193: not carried: ADXHISTOGRAM: the other tool's tables of one value over two others; Brivano has no "
        "such view",
        "line 202: not carried: ADXLISTVIEW: how the other tool lists values on its screens",
        "line 203: not carried: ADXMONITOR: how the other tool lays out its monitor screens",
        "line 204: not carried: ADXDASHBOARD: how the other tool lays out its gauges",
    };
    EXPECT_EQ(adx.Notes, notes);
}

// The same comparison for the .ads reader. This definition has one message, so its entries are
// keyed $01 where the .adx with two messages needs $01/0 and $01/1, and its length is again
// $56+20, which is $6A. Its formulas hold no blanks and so stand without quotes.
TEST(Ads, EveryItemBecomesTheProfileOrANote)
{
    const TImported ads = ImportProfile(Files + "/full.ads");
    EXPECT_EQ(WriteAld(ads.Profile),
              "[ALDL]\nMessageID=$F4\nBaseLength=$56\nWait=10\nPktSize=12\nCommand=$F4,$57,$01,$00,$B4\n"
              "[DEFINITION]\nSource=full.ads\nTitle=Test ECM, one message\nBaud=8192\n"
              "[LENGTHS]\n$01=$6A\n"
              "[MACROS]\nData_Stream=$08,($01,$00):*\nRequest_1=$08\nRequest_2=($01,$00)\n"
              "[VALUES]\n"
              "Coolant Temp=$01, 5, X*0.75-40, °C\n"
              "Engine Speed=$01, 10-11, X*0.25, rpm\n"
              "Battery=$01, 7, X*0.1, V\n"
              "Closed Loop=$01, 3.1\n"
              "Intake Air Temp=$01, 6, X<=0?150:X<=64?150+(X-0)*(-0.78125):X<=128?100+(X-64)*(-0.9375):"
              "X<=255?40+(X-128)*(-0.6299212598425197):(-40), °C\n"
              "[CODES]\n12=$01, 1.7, \"Crank Sensor/System Check\"\n");
    // An item outside its packet or of an odd width is named with its reason. A block that is no
    // header, item or lookup table is skipped with a note, and the reading goes on after it.
    EXPECT_EQ(ads.Notes, (std::vector<std::string>{
                             "line 65: item \"Far Away\" is not carried: it lies outside its packet (byte 39 of 20 "
                             "data bytes)",
                             "line 70: item \"Odd Width\" is not carried: it is 12 bits wide: Brivano reads bits and "
                             "values of 8 and 16 bits",
                             "line 80: the block in braces here is skipped: it is no header, item or lookup table",
                         }));
}

// The profile front ends get is the converted text, read through the store
// as any .ald is, and it is never written back.
TEST(ProfileFile, DefinitionLoadsAsItsConvertedText)
{
    // The definition is read twice, once by the importer and once through the profile store, and
    // the two must agree on notes and value lines. The store's file name stays the definition's
    // own path, though its entries come from converted text.
    const std::string path = Files + "/full.adx";
    const TImported imported = ImportProfile(path);
    TProfileFile profile = LoadProfileFile(path);
    EXPECT_TRUE(profile.Converted());
    EXPECT_EQ(profile.Notes(), imported.Notes);
    EXPECT_EQ(profile.Ini().FileName(), path);

    TSetupValues v;
    TempFolder dir;
    // The settings file named here is never created in the temporary folder, so the message ID,
    // command and macros checked below come from the converted profile.
    v.Load(profile.Ini(), TIniFile(dir / "Dashmere.ini"));
    EXPECT_EQ(v.MsgId, "$F4");
    EXPECT_EQ(v.Command, "$F4,$57,$01,$00,$B4");
    EXPECT_EQ(v.FindMacro("Data_Stream"), 0);
    // The macro must arrive in one piece: its commas and brackets are part of the value and do not
    // split the entry.
    EXPECT_EQ(LookupValue(v.Macros, "Data_Stream"), "$08,($01,$00),($01,$01),*");

    std::string lines;
    for (const std::string &line : ReadValueLines(profile.Ini()))
        lines += line + "\n";
    EXPECT_EQ(lines, ValueLines(imported));

    // A write has to be refused and reported as false. Importing the definition again then shows
    // that its content still converts to the same text.
    TIniFile ini = profile.Ini();
    EXPECT_FALSE(ini.WriteString("VALUES", "Extra", "$01, 1"));
    EXPECT_EQ(Converted(path), WriteAld(imported.Profile)) << "the file is as it was";

    // The counterpart: a plain .ald with no base is not marked as converted and has no notes.
    const TProfileFile ald = LoadProfileFile(Streams + "/A217.ald");
    EXPECT_FALSE(ald.Converted());
    EXPECT_TRUE(ald.Notes().empty());
}

// --convert's text, converted again, is the same text: for definitions and
// for the shipped profiles, whose values and codes it keeps line for line.
TEST(Convert, WrittenAgainGivesTheSameText)
{
    TempFolder dir;
    for (const std::string &source : {Files + "/full.adx", Files + "/full.ads", Files + "/a217.adx",
                                      Streams + "/A274.ald", Streams + "/A100.ald"}) {
        // The first pass may start from a definition, but the second always reads .ald text from
        // once.ald. The Source line must therefore survive from the text: a second pass over
        // full.adx's conversion has to keep "Source=full.adx" and not put the name of the file it
        // is now reading.
        const std::string once = Converted(source);
        const std::string path = Write(dir, "once.ald", once);
        EXPECT_EQ(Converted(path), once) << source;
        // A definition is not an ini file, so its lines cannot be read directly for comparison.
        // For the shipped profiles they can, which catches a conversion that is stable when
        // repeated but changed a line the first time.
        if (!IsDefinitionFile(source)) {
            EXPECT_EQ(ReadValueLines(TIniFile(path)), ReadValueLines(TIniFile(source))) << source;
            EXPECT_EQ(ReadCodeLines(TIniFile(path)), ReadCodeLines(TIniFile(source))) << source;
        }
    }
}

// Each value of the hand-written file, read from known bytes, against the
// file's own equation worked out here in plain arithmetic.
TEST(Adx, ValuesDecodeAsTheFilesEquationsSay)
{
    const TProfileFile profile = LoadProfileFile(Files + "/full.adx");
    TValues values;
    values.Compile(ReadValueLines(profile.Ini()));
    TCodes codes;
    codes.Compile(ReadCodeLines(profile.Ini()));

    // Four table rows, 0 to 150, 64 to 100, 128 to 40 and 255 to -40, joined by straight lines. At
    // 64 and 128 the neighbouring lines meet, so it makes no difference which side takes the
    // boundary. At 255 the last line gives 40 + 127 * (-80/127), which is -40.
    const auto mat = [](double x) {   // the lookup table's straight lines
        if (x <= 64)
            return 150 + (x - 0) * ((100.0 - 150) / 64);
        if (x <= 128)
            return 100 + (x - 64) * ((40.0 - 100) / 64);
        return 40 + (x - 128) * ((-40.0 - 40) / 127);
    };
    // The two fixed replies reach the edges that random bytes may miss: all zeros makes the
    // reference period zero, and all $FF gives the largest raw values and a negative spark
    // advance. The generator has a fixed seed, so a failure comes back with the same bytes on the
    // next run.
    std::vector<std::vector<uint8_t>> replies = {std::vector<uint8_t>(20, 0), std::vector<uint8_t>(20, 0xFF)};
    std::mt19937 random(217);
    for (int k = 0; k < 50; ++k) {
        std::vector<uint8_t> d(20);
        for (uint8_t &b : d)
            b = static_cast<uint8_t>(random());
        replies.push_back(d);
    }
    for (const std::vector<uint8_t> &d : replies) {
        TValueRow row;
        ASSERT_TRUE(values.Decode(0x01, 0, d, row));
        // Values are looked up by name, so these checks do not depend on the column order. The
        // optional stays empty where a reply gives no number, and that is a different result from
        // zero.
        std::map<std::string, std::optional<double>> got;
        for (std::size_t i = 0; i < row.size(); ++i)
            got[values.Defs()[i].Name] = row[i];
        const double coolant = d[5] * 0.75 + -40;
        // The profile lists these bytes as 13-12, high byte first, so byte 13 is the upper half.
        // Engine speed, listed as 10-11, has its upper half in byte 10.
        const double period = d[13] * 256 + d[12];
        // Eight bits read as signed: a raw 200 stands for 200-256, or -56, and gives a spark
        // advance of -28 after the factor of 0.5.
        const double spark = d[14] > 127 ? d[14] - 256 : d[14];
        EXPECT_DOUBLE_EQ(*got["Coolant Temp"], coolant);
        EXPECT_DOUBLE_EQ(*got["Engine Speed"], (d[10] * 256 + d[11]) / 4.0);
        if (period == 0)
            EXPECT_FALSE(got["Reference Period"]) << "no number for a division by zero";
        else
            EXPECT_DOUBLE_EQ(*got["Reference Period"], 6553.6 / period);
        EXPECT_DOUBLE_EQ(*got["Spark Advance"], spark * 0.5);
        EXPECT_DOUBLE_EQ(*got["Air/Fuel"], (d[15] / 1000.0 + 0.5) * 14.7);
        EXPECT_DOUBLE_EQ(*got["Coolant Temp F"], coolant * 1.8 + 32);
        // The table's slopes reach the profile as decimal text, -80/127 as -0.6299212598425197, so
        // this check allows a small absolute difference.
        EXPECT_NEAR(*got["Intake Air Temp"], mat(d[6]), 1e-12);
        EXPECT_FALSE(got["Trans Temp"]) << "message 1's value in a reply to message 0";
        // Bits are counted from 0: "3.1" is the bit worth 2 in byte 3 and "3.2" the bit worth 4.
        // In Gear is carried as 1-X, so it reads 1 while its bit is clear.
        EXPECT_EQ(*got["Closed Loop"], (d[3] >> 1) & 1);
        EXPECT_EQ(*got["In Gear"], 1 - ((d[3] >> 2) & 1));
        std::vector<std::size_t> set;
        // Decode gives positions in Defs(), not code numbers, so they are translated before
        // comparing. The expected list is built with 12 before 14 because [CODES] has them in that
        // order; with both bits set, a swapped order would fail.
        ASSERT_TRUE(codes.Decode(0x01, 0, d, set));
        std::vector<int> numbers;
        for (std::size_t i : set)
            numbers.push_back(codes.Defs()[i].Number);
        std::vector<int> expected;
        if (d[1] & 0x80)
            expected.push_back(12);
        if (d[1] & 0x40)
            expected.push_back(14);
        EXPECT_EQ(numbers, expected);
    }
    TValueRow row;
    // Message 1 has ten data bytes, its length $60 being $56+10. Byte 2 holds 130, and 130-40 is
    // 90. Trans Temp is the eighth entry of [VALUES], hence row[7]; putting a value before it in
    // full.adx moves that index.
    ASSERT_TRUE(values.Decode(0x01, 1, std::vector<uint8_t>{0, 0, 130, 0, 0, 0, 0, 0, 0, 0}, row));
    EXPECT_EQ(row[7], 90) << "Trans Temp from message 1";
}

// A definition of the shipped stream A217's message 0, written from the
// profile's own lines, reads every reply as the profile does.
TEST(Adx, ShippedStreamReadsTheSameNumbers)
{
    const TImported imported = ImportProfile(Files + "/a217.adx");
    // An ASSERT, because the next line dereferences the pointer and must not run when the section
    // is absent. The length $95 is $56 plus 63 data bytes, which is why the replies below are 63
    // bytes long.
    ASSERT_NE(imported.Profile.Find("LENGTHS"), nullptr);
    EXPECT_EQ(*imported.Profile.Find("LENGTHS"), (IniEntries{{"$01", "$95"}}));
    const TProfileFile adx = LoadProfileFile(Files + "/a217.adx");
    const TIniFile shipped(Streams + "/A217.ald");
    TValues mine, theirs;
    mine.Compile(ReadValueLines(adx.Ini()));
    theirs.Compile(ReadValueLines(shipped));
    TCodes myCodes, theirCodes;
    myCodes.Compile(ReadCodeLines(adx.Ini()));
    theirCodes.Compile(ReadCodeLines(shipped));
    // Fixed counts keep the loops below from passing on nothing: a definition that lost all its
    // values would otherwise have none to compare and succeed.
    ASSERT_EQ(mine.Size(), 9u);
    ASSERT_EQ(myCodes.Size(), 3u);

    std::vector<std::vector<uint8_t>> replies = {std::vector<uint8_t>(63, 0), std::vector<uint8_t>(63, 0xFF)};
    std::mt19937 random(2170);
    for (int k = 0; k < 200; ++k) {
        std::vector<uint8_t> d(63);
        for (uint8_t &b : d)
            b = static_cast<uint8_t>(random());
        replies.push_back(d);
    }
    for (const std::vector<uint8_t> &d : replies) {
        TValueRow a, b;
        mine.Decode(0x01, 0, d, a);
        theirs.Decode(0x01, 0, d, b);
        // The definition carries just some of the profile's values, so each is searched for by
        // name and the two positions i and k may differ. Running off the end of the search stops
        // the test before b[k] is read.
        for (std::size_t i = 0; i < mine.Size(); ++i) {
            const std::string &name = mine.Defs()[i].Name;
            std::size_t k = 0;
            while (k < theirs.Size() && theirs.Defs()[k].Name != name)
                ++k;
            ASSERT_LT(k, theirs.Size()) << name << " is not in A217";
            // The optionals are compared whole and exactly: a value with no number on one side
            // must have none on the other, and no rounding difference is allowed.
            EXPECT_EQ(a[i], b[k]) << name;
            EXPECT_EQ(mine.Defs()[i].Unit, theirs.Defs()[k].Unit) << name;
        }
        std::vector<std::size_t> x, y;
        myCodes.Decode(0x01, 0, d, x);
        theirCodes.Decode(0x01, 0, d, y);
        std::vector<int> mineSet, theirsSet;
        for (std::size_t i : x)
            mineSet.push_back(myCodes.Defs()[i].Number);
        // The shipped profile may report codes the definition does not have, so its list is cut
        // down to 13, 14 and 51 before the comparison. Both lists are then sorted, as the two
        // files need not define their codes in the same order.
        for (std::size_t i : y)
            if (theirCodes.Defs()[i].Number == 13 || theirCodes.Defs()[i].Number == 14 ||
                theirCodes.Defs()[i].Number == 51)
                theirsSet.push_back(theirCodes.Defs()[i].Number);
        std::sort(mineSet.begin(), mineSet.end());
        std::sort(theirsSet.begin(), theirsSet.end());
        EXPECT_EQ(mineSet, theirsSet);
    }
}

// Files that are no definition at all are refused whole, saying why.
TEST(Definition, FilesRefusedWhole)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::string message;
    };
    // Data with NULs inside is built with an explicit length, since a plain literal would end at
    // the first one; the length of 10 also drops the last two letters of "garbage". The message
    // for a file cut short names the line where the open element began, not where the text stops.
    const std::vector<Case> cases = {
        {"encrypted.adx", std::string("\x8a\x01\x00\x7f\xc3garbage", 10),
         "not a plain XML definition: the file may be encrypted (the other tool can save it unencrypted), or it is "
         "no .adx at all"},
        {"text.adx", "hello", "not a plain XML definition: the file may be encrypted (the other tool can save it "
                              "unencrypted), or it is no .adx at all"},
        {"other.adx", "<?xml version=\"1.0\"?>\n<PROFILE/>\n", "no <ADXFORMAT> element: not an .adx definition"},
        {"cut.adx", "<ADXFORMAT version=\"1.01\">\n<ADXVALUE id=\"a\">\n<units>V</units>\n",
         "line 2: The file ends inside <ADXVALUE>, which is not closed"},
        {"crossed.adx", "<ADXFORMAT>\n<ADXVALUE>\n</ADXMACRO>\n</ADXFORMAT>",
         "line 3: </ADXMACRO> closes <ADXVALUE>, opened at line 2"},
        {"quote.adx", "<ADXFORMAT>\n<ADXVALUE id=a/>\n</ADXFORMAT>",
         "line 2: The value of the attribute id of <ADXVALUE> is not in quotes"},
        {"deep.adx", "<ADXFORMAT>" + [] {
             // Seventy elements inside the root go past the limit of 64. None is closed either,
             // yet the depth is what must be reported: the reader has to stop on the way down and
             // not first reach the end of the file.
             std::string s;
             for (int i = 0; i < 70; ++i)
                 s += "<a>";
             return s;
         }(),
         "line 1: Elements nested deeper than 64"},
        {"binary.ads", std::string("{\0\1\2}", 5),
         "not a text definition: the file holds binary data, or it is no .ads at all"},
        {"empty.ads", "{\n}\n", "no header (strDefTitle, iBaud, btNumDumpRequests) and no items: not an .ads definition"},
    };
    TempFolder dir;
    for (const Case &c : cases) {
        const std::string path = Write(dir, c.name, c.bytes);
        // The full message is compared, not just the exception type, because it is what tells the
        // user what is wrong with the file. The profile store must refuse the same file with the
        // same type of exception, so callers need one handler for both ways in.
        try {
            (void)ImportProfile(path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const EDefinition &e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        EXPECT_THROW(LoadProfileFile(path), EDefinition) << c.name;
    }
    // A file that cannot be opened is reported with the same exception type as one that cannot be
    // understood.
    EXPECT_THROW(ImportProfile(dir / "missing.adx"), EDefinition);
}

// How generators write files: the root self-closed with the items after
// it, UTF-16 with its mark, Windows-1252 text, fields as attributes.
TEST(Adx, WaysGeneratorsWriteIt)
{
    // The degree sign is the single byte B0 here, which is not valid UTF-8 by itself. The literal
    // is split before "C" because C is a hexadecimal digit and would otherwise be taken into the
    // escape. The title and offset are attributes and not child elements, and the offset "04" must
    // come out as 4.
    const std::string value = "<ADXVALUE id=\"T\" idhash=\"0x10\" title=\"Temp\" packetoffset=\"04\">"
                              "<units>\xb0" "C</units><MATH equation=\"X-40\"/></ADXVALUE>\n";
    const std::string utf8Value = "<ADXVALUE id=\"T\" idhash=\"0x10\" title=\"Temp\" packetoffset=\"04\">"
                                  "<units>°C</units><MATH equation=\"X-40\"/></ADXVALUE>\n";
    TempFolder dir;
    const std::string expected = "Temp=$01, 4, X-40, °C\n";

    const TImported selfClosed = ImportProfile(Write(dir, "a.adx", SmallAdx(utf8Value, true)));
    EXPECT_EQ(ValueLines(selfClosed), expected);
    // The text after << is evaluated only when the check fails, that is when there is at least one
    // note, so front() is never called on an empty list.
    EXPECT_TRUE(selfClosed.Notes.empty()) << selfClosed.Notes.front();

    const TImported latin = ImportProfile(Write(dir, "b.adx", SmallAdx(value)));
    EXPECT_EQ(ValueLines(latin), expected);
    // The guess at the encoding is not silent: the value comes out the same as from UTF-8, but the
    // user is told how the text was read.
    EXPECT_EQ(latin.Notes, std::vector<std::string>{"the file is not UTF-8: its text is read as Windows-1252"});

    // FF FE is the mark for little-endian UTF-16, so each character's low byte comes first and a
    // zero follows. Dropping C2 and widening B0 gives B0 00, which is U+00B0. The loop variable is
    // unsigned, as a signed char would never equal 0xC2.
    std::string utf16 = "\xFF\xFE";
    for (unsigned char c : SmallAdx(utf8Value)) {
        // The text is ASCII but for "°" (C2 B0): U+00B0.
        if (c == 0xC2)
            continue;
        utf16 += static_cast<char>(c);
        utf16 += '\0';
    }
    EXPECT_EQ(ValueLines(ImportProfile(Write(dir, "c.adx", utf16))), expected);
}

// The readers' smaller rules, each on a small file.
TEST(Adx, SmallerRules)
{
    struct Case {
        const char *name;
        std::string items;
        std::string values;
        std::string note;   // the first note
    };
    // Each case gives the items, the value lines they become and the first note. Words default to
    // high byte first, so offset 2 is read as 2-3, or 3-2 with lsbfirst. A signed word subtracts
    // 65536 above 32767. Names that differ only in case count as taken, so "a" after "A" becomes
    // "a_2". An equals sign or line break in a title becomes a blank, since either would break the
    // name=line form.
    const std::vector<Case> cases = {
        {"lsb_first_default",
         "<ADXVALUE id=\"W\" title=\"W\"><packetoffset>2</packetoffset><sizeinbits>16</sizeinbits>"
         "<lsbfirst>true</lsbfirst></ADXVALUE>",
         "W=$01, 3-2\n", ""},
        {"signed_word",
         "<ADXVALUE id=\"S\" title=\"S\"><packetoffset>2</packetoffset><sizeinbits>16</sizeinbits>"
         "<signed>1</signed><MATH equation=\"X/8\"/></ADXVALUE>",
         "S=$01, 2-3, (X>32767?X-65536:X)/8\n", ""},
        {"name_from_id_and_taken_twice",
         "<ADXVALUE id=\"A\"><packetoffset>1</packetoffset></ADXVALUE>"
         "<ADXVALUE id=\"a\"><packetoffset>2</packetoffset></ADXVALUE>",
         "A=$01, 1\na_2=$01, 2\n", ""},
        {"name_with_equals_and_line_break", "<ADXVALUE id=\"v\" title=\"a=b&#10;c\"><packetoffset>1</packetoffset></ADXVALUE>",
         "a b c=$01, 1\n", ""},
        {"unit_that_reads_as_a_number",
         "<ADXVALUE id=\"v\" title=\"V\"><units>-40</units><packetoffset>1</packetoffset></ADXVALUE>", "V=$01, 1\n",
         "line 3: ADXVALUE \"V\": its unit is not carried: Not a unit: a formula that holds blanks goes in double quotes"
         " (in item: -40)"},
        {"equation_without_x",
         "<ADXVALUE id=\"v\" title=\"V\"><packetoffset>1</packetoffset><MATH equation=\"5\"/></ADXVALUE>", "",
         "line 3: ADXVALUE \"V\" is not carried: The formula does not use X, the raw value (in item: 5)"},
        {"bitop_or",
         "<ADXBITMASK id=\"b\" title=\"B\"><packetoffset>1</packetoffset><operand>01</operand><bitop>OR</bitop>"
         "</ADXBITMASK>",
         "", "line 3: ADXBITMASK \"B\" is not carried: its bitop OR is not AND"},
        {"code_set_while_clear",
         "<ADXBITMASK id=\"b\" title=\"33 MAP Sensor\"><packetoffset>1</packetoffset><operand>01</operand>"
         "<result>0</result></ADXBITMASK>",
         "33 MAP Sensor=$01, 1.0, 1-X\n",
         "line 3: ADXBITMASK \"33 MAP Sensor\": code 33 is set while its bit is 0, and a profile's codes are set "
         "while 1: read as a value"},
        {"table_of_one_row",
         "<ADXLOOKUPTABLE id=\"t\" idhash=\"0x9\"><tableentry input=\"1\" output=\"2\"/></ADXLOOKUPTABLE>"
         "<ADXVALUE id=\"v\" title=\"V\"><packetoffset>1</packetoffset><lookupidhash>0x9</lookupidhash></ADXVALUE>",
         "", "line 3: ADXVALUE \"V\" is not carried: its lookup table ADXLOOKUPTABLE \"t\" has fewer than two rows of "
             "different inputs"},
        {"unknown_element", "<ADXSPLINE id=\"s\"/>", "",
         "line 3: not carried: ADXSPLINE: an element Brivano does not know"},
        {"thirty_two_bits",
         "<ADXVALUE id=\"v\" title=\"V\"><packetoffset>1</packetoffset><sizeinbits>32</sizeinbits></ADXVALUE>", "",
         "line 3: ADXVALUE \"V\" is not carried: it is 32 bits wide: Brivano reads values of 8 and 16 bits"},
    };
    TempFolder dir;
    for (const Case &c : cases) {
        // The same file name is written over in each round, so c.name in the messages is what
        // tells the cases apart.
        const TImported imported = ImportProfile(Write(dir, "x.adx", SmallAdx(c.items + "\n")));
        EXPECT_EQ(ValueLines(imported), c.values) << c.name;
        // With no note expected the list must be empty; otherwise just the first note is compared,
        // and an empty list counts as "" so that a missing note fails instead of crashing.
        if (c.note.empty())
            EXPECT_TRUE(imported.Notes.empty()) << c.name << ": " << imported.Notes.front();
        else
            EXPECT_EQ(imported.Notes.empty() ? "" : imported.Notes.front(), c.note) << c.name;
    }
}

} // namespace

namespace {

// Profiles that build on another: the base's entries with the file's own
// replacing, added and removed; [STREAM] is the file's own.
TEST(BasedProfile, TakesTheBaseAndItsOwnChanges)
{
    const TempFolder dir;
    // The base has one entry for each thing that can happen to it: A is left alone, B is replaced,
    // C is removed by an empty value and D is added by the file built on it. Its Name and cars
    // must not show up in the results.
    Write(dir, "base.ald",
          "[ALDL]\nMessageID=$F4\nBaseLength=$56\n[STREAM]\nName=BASE\nCar1=LB4; 4.3 L TBI; Z; 1994; C\n"
          "Car2=L05; 5.7 L TBI; K; 1994; C\n[LENGTHS]\n$01=$95\n"
          "[VALUES]\nA=$01, 0\nB=$01, 1, X/2\nC=$01, 2\n[CODES]\n13=$01, 5.7, \"OXYGEN SENSOR\"\n");
    const std::string mid = Write(dir, "mid.ald",
                                  "; builds on base\n[STREAM]\nBase=base\nName=MID\nCar1=L19; 7.4 L TBI; N; 1994; C\n"
                                  "[VALUES]\nb=$01, 1, X/4\nC=\nD=$01, 3\n");
    const std::string top =
        Write(dir, "top.ald", "[ALDL]\nMessageID=$F5\n[STREAM]\nBase=MID\nName=TOP\n[CODES]\n14=$01, 5.6, \"COOLANT\"\n");

    // The entry "b" replaces "B" because names match regardless of case; it keeps the base's
    // position but takes the new spelling. "C=" removes the entry instead of leaving an empty one,
    // and D goes to the end.
    EXPECT_EQ(Converted(mid), "[ALDL]\nMessageID=$F4\nBaseLength=$56\n"
                              "[STREAM]\nName=MID\nCar1=L19; 7.4 L TBI; N; 1994; C\n"
                              "[LENGTHS]\n$01=$95\n"
                              "[VALUES]\nA=$01, 0\nb=$01, 1, X/4\nD=$01, 3\n"
                              "[CODES]\n13=$01, 5.7, \"OXYGEN SENSOR\"\n");
    // Two steps, and the whole text read back stands alone (no Base left in it).
    const std::string whole = Converted(top);
    // Top changes MessageID alone in [ALDL], so BaseLength still comes from two steps down. It
    // names its base as MID while the file is mid.ald, so that lookup ignores case too. No car
    // lines appear, not even those of mid, because top's own [STREAM] has none.
    EXPECT_EQ(whole, "[ALDL]\nMessageID=$F5\nBaseLength=$56\n[STREAM]\nName=TOP\n[LENGTHS]\n$01=$95\n"
                     "[VALUES]\nA=$01, 0\nb=$01, 1, X/4\nD=$01, 3\n"
                     "[CODES]\n13=$01, 5.7, \"OXYGEN SENSOR\"\n14=$01, 5.6, \"COOLANT\"\n");
    EXPECT_EQ(Converted(Write(dir, "flat.ald", whole)), whole);

    // Every reader of profiles sees the whole profile; the file is never written.
    const std::string before = Slurp(top);
    TProfileFile file = LoadProfileFile(top);
    EXPECT_TRUE(file.Converted());
    TValues values;
    values.Compile(ReadValueLines(file.Ini()));
    ASSERT_EQ(values.Size(), 3u);
    TValueRow row;
    // Byte 1 is 8 and the replacing formula X/4 gives 2; the base's X/2 would have given 4.
    // Position 1 is still the replaced entry, between A and D.
    values.Decode(1, std::nullopt, std::vector<uint8_t>{1, 8, 0, 4}, row);
    EXPECT_EQ(row[1], 2.0);
    EXPECT_EQ(file.Ini().ReadString("ALDL", "MessageID", ""), "$F5");
    EXPECT_EQ(Slurp(top), before);
    // A plain profile is read from its file as before.
    EXPECT_FALSE(LoadProfileFile(dir / "base.ald").Converted());
}

// No a217.ald lies beside the file, so the name has to be found among the shipped stream profiles,
// again regardless of case. The Battery entry is not in the file itself, so reading one proves the
// shipped entries came along, while Coolant and Name come from the file.
TEST(BasedProfile, ShippedStreamIsFoundByName)
{
    const TempFolder dir;
    const std::string mine = Write(dir, "mine.ald", "[STREAM]\nBase=a217\nName=MINE\n[VALUES]\nCoolant=$01, 14, X-40, °C\n");
    const TProfileFile file = LoadProfileFile(mine);
    EXPECT_EQ(file.Ini().ReadString("ALDL", "MessageID", ""), "$F4");
    EXPECT_EQ(file.Ini().ReadString("VALUES", "Coolant", ""), "$01, 14, X-40, °C");
    EXPECT_NE(file.Ini().ReadString("VALUES", "Battery", ""), "");
    EXPECT_EQ(file.Ini().ReadString("STREAM", "Name", ""), "MINE");
}

// Covers circles of two files and of one, a base that does not exist, a base given as a path, and
// a chain that is too long. In the first circle the names are written in different case, so it
// must be noticed all the same.
TEST(BasedProfile, BasesThatCannotBeFollowedAreRefused)
{
    const TempFolder dir;
    Write(dir, "loop1.ald", "[STREAM]\nBase=loop2\n");
    Write(dir, "loop2.ald", "[STREAM]\nBase=LOOP1\n");
    Write(dir, "self.ald", "[STREAM]\nBase=self\n");
    Write(dir, "missing.ald", "[STREAM]\nBase=NoSuchStream\n");
    Write(dir, "path.ald", "[STREAM]\nBase=../etc/base\n");
    // Files c0 to c8 each build on the next and c9 ends the chain. Starting at c0 there are nine
    // steps, one more than allowed; starting at c1 there are eight, which the last check of this
    // test expects to load. The pair pins the limit from both sides.
    for (int i = 0; i <= 9; ++i)
        Write(dir, "c" + std::to_string(i) + ".ald", i < 9 ? "[STREAM]\nBase=c" + std::to_string(i + 1) + "\n" : "[ALDL]\n");
    const struct {
        const char *file;
        const char *says;
    } cases[] = {
        {"loop1.ald", "builds on itself again"},
        {"self.ald", "builds on itself again"},
        {"missing.ald", "\"NoSuchStream\" is neither a profile beside it nor a stream profile"},
        {"path.ald", "is not the name of a profile"},
        {"c0.ald", "builds on more than 8 profiles in a row"},
    };
    for (const auto &c : cases) {
        try {
            LoadProfileFile(dir / c.file);
            ADD_FAILURE() << c.file << " was loaded";
        } catch (const EDefinition &e) {
            // Just a part of each message is searched for, so its surrounding words may change
            // without breaking the test.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.file << ": " << e.what();
        }
    }
    EXPECT_NO_THROW(LoadProfileFile(dir / "c1.ald"));   // eight steps are followed
}

} // namespace

namespace {

// The window's store of its profile: a profile built on another reads whole,
// and the first change writes it whole, standing alone, with nothing the
// file removed coming back.
TEST(BasedProfile, TheWindowsStoreReadsItWholeAndWritesItWhole)
{
    const TempFolder dir;
    Write(dir, "base.ald", "[ALDL]\nMessageID=$F5\nWait=10\n[WORDS]\nALDL=$01\nMsg0=$00\nMsg1=$01\n"
                           "[MACROS]\nData_Stream=(ALDL,Msg0),(ALDL,Msg1),*\n");
    const std::string vs =
        Write(dir, "vs.ald", "; mine\n[STREAM]\nBase=base\n[WORDS]\nMsg1=\n[MACROS]\nData_Stream=(ALDL,Msg0):*\n");
    // The storage passed here is what merges the base in. Without it TIniFile reads the file's own
    // lines and nothing else, as the check with `plain` below uses to see what is really on disk.
    TIniFile ini(vs, WholeProfileStorage());
    EXPECT_EQ(ini.ReadString("ALDL", "MessageID", ""), "$F5");
    EXPECT_EQ(ini.ReadString("MACROS", "Data_Stream", ""), "(ALDL,Msg0):*");
    EXPECT_EQ(ini.ReadSectionKeys("WORDS"), (std::vector<std::string>{"ALDL", "Msg0"}));

    // One changed entry writes out everything the merged view held. The Base line has to go at the
    // same time: if it stayed, the next reading would merge the base again and bring back Msg1,
    // whose empty entry is no longer in the file.
    ASSERT_TRUE(ini.WriteString("ALDL", "Wait", "20"));
    const TIniFile plain(vs);
    EXPECT_EQ(plain.ReadString("STREAM", "Base", ""), "");
    EXPECT_EQ(plain.ReadString("ALDL", "MessageID", ""), "$F5");
    EXPECT_EQ(plain.ReadString("ALDL", "Wait", ""), "20");
    EXPECT_EQ(plain.ReadSectionKeys("WORDS"), (std::vector<std::string>{"ALDL", "Msg0"}));
    // The change belongs to the file that was opened and must not reach the base, which other
    // profiles may build on.
    EXPECT_EQ(Slurp(dir / "base.ald").find("Wait=20"), std::string::npos);

    // A base that cannot be followed: nothing is read, and nothing written.
    const std::string lost = Write(dir, "lost.ald", "[STREAM]\nBase=gone\n[ALDL]\nWait=5\n");
    TIniFile broken(lost, WholeProfileStorage());
    // Even the file's own Wait=5 is not offered when its base is lost; the caller gets its
    // default. Refusing the write matters as much, since writing out a store that read nothing
    // would replace the user's file with one entry.
    EXPECT_EQ(broken.ReadString("ALDL", "Wait", "none"), "none");
    EXPECT_FALSE(broken.WriteString("ALDL", "Wait", "6"));
    EXPECT_EQ(Slurp(lost), "[STREAM]\nBase=gone\n[ALDL]\nWait=5\n");
}

} // namespace
