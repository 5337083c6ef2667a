// Random files, seeded so that a failure repeats: the reader must not crash
// or read past its buffers (the sanitizer build checks that), what it gives
// must keep its own limits, and writes must read back and leave the rest.

#include "IniFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Draws file contents, keys and values from one seeded generator. Every draw moves the generator
// on, so adding, removing or reordering calls to Pick changes all data that follows, even with the
// same seed.
class Bytes {
public:
    explicit Bytes(uint32_t seed) : Gen(seed) {}

    // Mostly the characters that give a file its shape, some of anything.
    char Any()
    {
        static const char shape[] = {'[', ']', '=', '\r', '\n', ' ', '\t', ';', 'a', 'A', 'b', 'B', '\0', 'x'};
        if (Pick(4) == 0)
            return static_cast<char>(Pick(256));
        // The array is a list of characters and not a string literal, so sizeof is its count, 14,
        // and the NUL in it is one of the characters to draw.
        return shape[Pick(sizeof shape)];
    }

    std::string File()
    {
        // One file in twenty gets up to 5999 draws, the others up to 299. These are draws and not
        // bytes: a single one can add a whole line, so a file may be longer than size.
        std::size_t size = Pick(20) == 0 ? Pick(6000) : Pick(300);
        std::string s;
        for (std::size_t i = 0; i < size; ++i) {
            // Whole lines now and then, so that sections and entries occur.
            switch (Pick(40)) {
            case 0: s += "[a]\n"; break;
            case 1: s += "\r\n[ b ]x\r"; break;
            case 2: s += "\na = 1\n"; break;
            // Up to 2499 characters, so some values go past TIniFile::MaxValueLength and the
            // reader has to cut them.
            case 3: s += "\nA=" + std::string(Pick(2500), 'v') + "\n"; break;
            default: s += Any();
            }
        }
        return s;
    }

    // A key or value the format can hold (no line break, no "=" in a key).
    std::string Text(bool key)
    {
        static const char letters[] = {'a', 'A', 'b', ' ', '\t', ';', '$', '0', ']', '[', '\0', '=', '\xe9'};
        std::string s;
        std::size_t size = Pick(12);
        for (std::size_t i = 0; i < size; ++i) {
            char c = letters[Pick(sizeof letters)];
            // These would make the write fail or change its meaning: "=" ends a key early, and a
            // leading "[" can turn the line into a header when the value holds "]". Tabs stay in,
            // so keys with blanks to trim still occur.
            if (key && (c == '=' || c == '[' || c == ' '))
                c = 'k';
            s += c;
        }
        // A key that is empty or all tabs would be refused, and the write test asserts that each
        // write succeeds.
        if (key && s.find_first_not_of(" \t") == std::string::npos)
            s += 'k';
        return s;
    }

    // Gives 0 to n - 1. n must be at least 1: for 0 the upper bound wraps round to the largest
    // size_t.
    std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(Gen); }

private:
    // The standard fixes the numbers this engine gives for a seed, but not how
    // uniform_int_distribution maps them, so another standard library may produce other files from
    // the same seed.
    std::mt19937 Gen;
};

std::string TrimBlanks(const std::string &s)
{
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    // The second search cannot fail, as the first one found a character that is no blank. For "
    // \tv " both give 2, so the length is 2 - 2 + 1 = 1 and the result "v".
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Checks what every listing must keep whatever the file held: no empty key, no line break, no "="
// in a key, values within their limit and keys within the budget.
void CheckListing(const IniEntries &entries)
{
    std::size_t used = 0;
    for (const auto &[key, value] : entries) {
        EXPECT_FALSE(key.empty());
        EXPECT_EQ(key.find_first_of("\r\n="), std::string::npos);
        EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);
        EXPECT_LE(value.size(), TIniFile::MaxValueLength);
        // Each key costs its length plus one. Values do not count towards the budget.
        used += key.size() + 1;
    }
    EXPECT_LE(used, TIniFile::KeyListBudget);
}

TEST(IniFuzz, RandomFilesReadWithinLimits)
{
    TempFolder dir;
    const std::string path = dir.Path("fuzz.ini");
    TIniFile ini(path);
    Bytes rnd(20240611);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string file = rnd.File();
        PutBytes(path, file);
        for (const char *section : {"a", "B", ""}) {
            for (const char *key : {"a", "A", "b", ";"}) {
                // The default is one byte without a line break, so the checks below hold whether
                // or not the key was found.
                std::string v = ini.ReadString(section, key, "\x01");
                EXPECT_LE(v.size(), TIniFile::MaxValueLength);
                EXPECT_EQ(v.find_first_of("\r\n"), std::string::npos);
            }
            IniEntries entries = ini.ReadSectionValues(section);
            CheckListing(entries);
            // One line to match by name, one without "=" and one in the other case. The result is
            // not compared; the merge just has to run on whatever the section holds.
            Lines memo{"a=0", "junk", "B=1"};
            ReadSectionIntoLines(ini, section, memo);
        }
        ASSERT_EQ(GetBytes(path), file) << "a read changed the file";
    }
}

TEST(IniFuzz, RandomWritesReadBackAndLeaveTheRest)
{
    TempFolder dir;
    const std::string path = dir.Path("fuzz.ini");
    TIniFile ini(path);
    Bytes rnd(777);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PutBytes(path, rnd.File());
        // The key is drawn before the value, as declarators are evaluated in order. Both hold no
        // line break, so the write is expected to succeed.
        const std::string key = rnd.Text(true), value = rnd.Text(false);
        const IniEntries otherBefore = ini.ReadSectionValues("b");
        // Both listings are taken before the write. This one is not const because dropKey removes
        // the written key from it later.
        IniEntries sameBefore = ini.ReadSectionValues("a");

        ASSERT_TRUE(ini.WriteString("a", key, value)) << "key '" << key << "' value '" << value << "'";
        // A read gives the value without blanks around it and cut to the limit, so the expectation
        // is trimmed first and cut second.
        const std::string want = TrimBlanks(value).substr(0, TIniFile::MaxValueLength);
        // The section is asked for as "A" although it was written as "a", so each round also
        // checks that case is ignored.
        EXPECT_EQ(ini.ReadString("A", key, "\x01"), want);
        EXPECT_EQ(ini.ReadSectionValues("b"), otherBefore);

        // The section's other keys keep their values and order.
        IniEntries sameAfter = ini.ReadSectionValues("a");
        const std::string trimmedKey = TrimBlanks(key);
        // The written key may be new or may replace an old entry, so it is taken out of both
        // listings before they are compared. Keys are listed without blanks around them, hence
        // trimmedKey.
        auto dropKey = [&](IniEntries &e) {
            std::erase_if(e, [&](const auto &kv) { return SameText(kv.first, trimmedKey); });
        };
        dropKey(sameBefore);
        dropKey(sameAfter);
        EXPECT_EQ(sameAfter, sameBefore);

        ASSERT_TRUE(ini.EraseSection("a"));
        EXPECT_EQ(ini.ReadSectionValues("b"), otherBefore);
    }
    // After all rounds just the one file is left, so no write or erase left a temporary file
    // behind.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"fuzz.ini"});
}

} // namespace
