// The initialization-file store on arbitrary files.
//
// The input gives the file's first contents, then a run of writes, erases,
// section replacements, reads and section listings through TIniFile on a file
// held in memory behind the store's storage seam.  A model holds, per section
// touched, what the section must list: taken from the file the first time the
// section is used and then updated by each write.  After every step every
// section touched must list what the model holds (so a write changes its own
// section only), a refused write must leave the file byte for byte, a section
// replaced in one step must give the very bytes that erasing and then writing
// give, and a last reading through a new TIniFile on the same path must agree.

#include "IniFile.h"
#include "FuzzCheck.h"
#include "MemoryIniStorage.h"
#include "TextEncoding.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- The files, in memory ---------------------------------------------

// Behind the store's own storage seam, so that a run reaches millions of inputs.
MemoryIniStorage storage;
const std::string filePath = "/fuzz/profile.ini";
const std::string scratchPath = "/fuzz/scratch.ini";   // a copy to work out what two steps in a row give

void PutFile(const std::string &bytes, const std::string &path = filePath)
{
    storage.Files[path] = bytes;
}

std::string GetFile(const std::string &path = filePath)
{
    auto it = storage.Files.find(path);
    return it == storage.Files.end() ? std::string() : it->second;
}

// BRIVANO_FUZZ_TRACE=1 prints each step, to see what a saved input does.
bool tracing = std::getenv("BRIVANO_FUZZ_TRACE") != nullptr;

std::string Shown(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u >= 127 || c == '"' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

#define TRACE(...) do { if (tracing) std::fprintf(stderr, __VA_ARGS__); } while (0)

// ---- The rules the model needs ----------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

std::string Cut(const std::string &s) { return s.substr(0, TIniFile::MaxValueLength); }

bool HasBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// What the store promises to refuse (see IniFile.h).
bool Refused(std::string_view section, std::string_view rawKey, std::string_view value)
{
    const std::string key = Trim(rawKey);
    if (HasBreak(section) || section.find(']') != std::string_view::npos)
        return true;
    if (key.empty() || key.find('=') != std::string::npos || HasBreak(key) || HasBreak(value))
        return true;
    // "[k" with a "]" after it would read back as a header.
    return key[0] == '[' && (key.find(']') != std::string::npos || value.find(']') != std::string_view::npos);
}

// Headers named `section` in the file, counted by the plain rule: a line
// whose first non-blank character is "[" with a "]" after it.
int CountHeaders(const std::string &file, std::string_view section)
{
    const std::string text(WithoutUtf8Mark(file));   // reads skip the mark
    const std::string want = UpperCase(Trim(section));
    int count = 0;
    std::size_t p = 0;
    while (p <= text.size()) {
        std::size_t e = text.find_first_of("\r\n", p);
        std::string_view line(text.data() + p, (e == std::string::npos ? text.size() : e) - p);
        std::size_t b = 0;
        while (b < line.size() && IsBlank(line[b]))
            ++b;
        if (b < line.size() && line[b] == '[') {
            std::size_t close = line.find(']', b + 1);
            if (close != std::string_view::npos && UpperCase(Trim(line.substr(b + 1, close - b - 1))) == want)
                ++count;
        }
        if (e == std::string::npos)
            break;
        p = e + 1;
    }
    return count;
}

// ---- The model ---------------------------------------------------------

struct Model {
    std::map<std::string, IniEntries> sections;   // by upper-cased trimmed name
    std::map<std::string, std::string> spelling;  // a name to read the section by

    IniEntries &Touch(const TIniFile &ini, const std::string &section)
    {
        const std::string id = UpperCase(Trim(section));
        auto it = sections.find(id);
        if (it == sections.end()) {
            it = sections.emplace(id, ini.ReadSectionValues(section)).first;
            spelling[id] = section;
        }
        return it->second;
    }

    void Write(const TIniFile &ini, const std::string &section, std::string_view rawKey, std::string_view value)
    {
        IniEntries &entries = Touch(ini, section);
        const std::string key = Trim(rawKey);
        for (auto &[k, v] : entries)
            if (SameText(k, key)) {
                v = Cut(Trim(value));
                return;
            }
        entries.emplace_back(key, Cut(Trim(value)));
    }

    void Check(const TIniFile &ini, const char *after) const
    {
        for (const auto &[id, entries] : sections) {
            const IniEntries got = ini.ReadSectionValues(spelling.at(id));
            if (got != entries) {
                std::fprintf(stderr, "section [%s] after %s:\n", id.c_str(), after);
                for (const auto &[k, v] : entries)
                    std::fprintf(stderr, "  want %s=%.60s\n", k.c_str(), v.c_str());
                for (const auto &[k, v] : got)
                    std::fprintf(stderr, "  got  %s=%.60s\n", k.c_str(), v.c_str());
                FUZZ_CHECK(false, "a section does not list what was written");
            }
        }
    }

    std::string Read(const std::string &section, std::string_view rawKey, std::string_view def) const
    {
        auto it = sections.find(UpperCase(Trim(section)));
        if (it != sections.end()) {
            const std::string key = Trim(rawKey);
            for (const auto &[k, v] : it->second)
                if (SameText(k, key))
                    return v;
        }
        return Cut(std::string(def));
    }
};

// ---- Names and values the input picks from ------------------------------

std::string PickSection(FuzzedDataProvider &in)
{
    static const char *const names[] = {"ALDL", "aldl", " PORT\t", "WORDS", "MACROS", "FSetup", "",
                                        "[x", "a=b", "a]b", "x\ny", "MACROS "};
    const std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, std::size(names));
    return i < std::size(names) ? names[i] : in.ConsumeRandomLengthString(10);
}

std::string PickKey(FuzzedDataProvider &in)
{
    static const char *const keys[] = {"MessageID", "messageid", " t1 ", "Echo", "[k", "=x", "", "a\rb",
                                       "Foo ", "foo", "\tK;1"};
    const std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, std::size(keys));
    return i < std::size(keys) ? keys[i] : in.ConsumeRandomLengthString(12);
}

std::string PickValue(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return "";
    case 1: return " $F4 ";
    case 2: return std::string(2100, 'v');   // longer than a read gives
    case 3: return "a]b";
    case 4: return "x\ny";
    default: return in.ConsumeRandomLengthString(40);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // Nothing may outlive the input: libFuzzer takes memory still held at the
    // end for a leak and runs the input again to look for it.
    struct Forget {
        ~Forget() { storage.Files.clear(); }
    } forget;
    PutFile(in.ConsumeRandomLengthString(4096));
    TRACE("file %s\n", Shown(GetFile()).c_str());

    TIniFile ini(filePath, storage);
    std::string backslashed = filePath;
    for (char &c : backslashed)
        if (c == '/')
            c = '\\';
    const TIniFile sameFile(backslashed, storage);   // the same file, named with "\"

    Model model;
    for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
        const std::string section = PickSection(in);
        if (HasUtf16Mark(GetFile())) {
            // A file marked as UTF-16 is never written into.
            const std::string before = GetFile();
            FUZZ_CHECK(!ini.WriteString("ALDL", "K", "v") && GetFile() == before, "a UTF-16 file was written");
            break;
        }
        const int op = in.ConsumeIntegralInRange<int>(0, 6);
        switch (op) {
        case 0: {   // one key
            const std::string key = PickKey(in), value = PickValue(in);
            model.Touch(ini, section);
            const std::string before = GetFile();
            const bool refused = Refused(section, key, value);
            TRACE("WriteString [%s] %s = %s\n", Shown(section).c_str(), Shown(key).c_str(), Shown(value).c_str());
            FUZZ_CHECK(ini.WriteString(section, key, value) == !refused, "WriteString gave %d", !!refused);
            if (refused)
                FUZZ_CHECK(GetFile() == before, "a refused write changed the file");
            else
                model.Write(ini, section, key, value);
            model.Check(ini, "WriteString");
            break;
        }
        case 1:     // several keys in one go
        case 5:     // memo lines into an erased section, as Ok saves them
        case 6: {   // a section replaced whole
            IniEntries entries;
            Lines memo;
            const int count = in.ConsumeIntegralInRange<int>(0, 5);
            for (int i = 0; i < count; ++i) {
                std::string key = PickKey(in), value = PickValue(in);
                memo.push_back(in.ConsumeBool() ? key + "=" + value : key);
                entries.emplace_back(std::move(key), std::move(value));
            }
            const bool replace = op == 6 || (op == 5 && in.ConsumeBool());
            const char *what = op == 1 ? "WriteStrings" : op == 6 ? "ReplaceSection"
                               : replace ? "ReplaceSectionWithLines" : "EraseSection, WriteLinesToSection";
            model.Touch(ini, section);
            TRACE("%s [%s]\n", what, Shown(section).c_str());
            for (std::size_t i = 0; i < entries.size(); ++i)
                TRACE("   %s = %s   line %s\n", Shown(entries[i].first).c_str(), Shown(entries[i].second).c_str(),
                      Shown(memo[i]).c_str());
            if (op == 5) {
                // Drop lines without "=", then one entry per name with its first line's value.
                RemoveLinesWithoutEquals(memo);
                entries.clear();
                for (const std::string &line : memo) {
                    const std::string name = LineName(line);
                    if (!Trim(name).empty())
                        entries.emplace_back(name, LookupValue(memo, name));
                }
            }
            bool refused = false;
            for (const auto &[k, v] : entries)
                refused = refused || Refused(section, k, v);
            // A section the format cannot hold is refused even with no pairs to write...
            const bool badSection = HasBreak(section) || section.find(']') != std::string::npos;
            const std::string before = GetFile();

            if (replace) {
                // ...except by a replacement with nothing to write, which only erases.
                const bool expected = !refused && !(badSection && !entries.empty());
                // What erasing and then writing give, worked out on a copy of the file.
                PutFile(before, scratchPath);
                TIniFile scratch(scratchPath, storage);
                FUZZ_CHECK(scratch.EraseSection(section), "EraseSection of the copy failed");
                const IniEntries afterErase = scratch.ReadSectionValues(section);
                if (!entries.empty())
                    scratch.WriteStrings(section, entries);
                const bool ok = op == 6 ? ini.ReplaceSection(section, entries)
                                        : ReplaceSectionWithLines(ini, section, memo);
                FUZZ_CHECK(ok == expected, "%s gave %d", what, ok);
                if (ok) {
                    FUZZ_CHECK(GetFile() == GetFile(scratchPath), "%s differs from erasing and then writing", what);
                    model.sections[UpperCase(Trim(section))] = afterErase;
                    for (const auto &[k, v] : entries)
                        model.Write(ini, section, k, v);
                } else {
                    FUZZ_CHECK(GetFile() == before, "a refused %s changed the file", what);
                }
            } else {
                if (op == 5) {
                    const int headers = CountHeaders(before, section);
                    FUZZ_CHECK(ini.EraseSection(section), "EraseSection failed");
                    // A later section of the same name, if any, is now the first.
                    model.sections[UpperCase(Trim(section))] =
                        headers <= 1 ? IniEntries{} : ini.ReadSectionValues(section);
                }
                bool expected = op == 5 ? true : !badSection;
                for (const auto &[k, v] : entries) {
                    if (Refused(section, k, v)) {
                        expected = false;
                        break;
                    }
                    model.Write(ini, section, k, v);   // the pairs before a refused one are written
                }
                const bool ok = op == 5 ? WriteLinesToSection(ini, section, memo) : ini.WriteStrings(section, entries);
                FUZZ_CHECK(ok == expected, "%s gave %d", what, ok);
            }
            model.Check(ini, what);
            break;
        }
        case 2: {
            model.Touch(ini, section);
            TRACE("EraseSection [%s]\n", Shown(section).c_str());
            const int headers = CountHeaders(GetFile(), section);
            FUZZ_CHECK(ini.EraseSection(section), "EraseSection failed");
            // A later section of the same name, if any, is now the first.
            model.sections[UpperCase(Trim(section))] = headers <= 1 ? IniEntries{} : ini.ReadSectionValues(section);
            model.Check(ini, "EraseSection");
            break;
        }
        case 3: {
            const std::string key = PickKey(in), def = PickValue(in);
            model.Touch(ini, section);
            TRACE("ReadString [%s] %s default %s\n", Shown(section).c_str(), Shown(key).c_str(), Shown(def).c_str());
            const std::string got = (in.ConsumeBool() ? ini : sameFile).ReadString(section, key, def);
            FUZZ_CHECK(got == model.Read(section, key, def), "ReadString [%s] %s", section.c_str(), key.c_str());
            FUZZ_CHECK(got.size() <= TIniFile::MaxValueLength, "a read gave %zu characters", got.size());
            break;
        }
        case 4: {
            const IniEntries &entries = model.Touch(ini, section);
            TRACE("ReadSectionKeys [%s]\n", Shown(section).c_str());
            const std::vector<std::string> keys = sameFile.ReadSectionKeys(section);
            FUZZ_CHECK(keys.size() == entries.size(), "ReadSectionKeys listed %zu keys, not %zu", keys.size(),
                       entries.size());
            for (std::size_t i = 0; i < keys.size(); ++i)
                FUZZ_CHECK(keys[i] == entries[i].first, "key %zu", i);
            // Merging the section into memo lines gives one line per non-empty value.
            Lines memo;
            ReadSectionIntoLines(sameFile, section, memo);
            std::size_t filled = 0;
            for (const auto &[k, v] : entries)
                if (!v.empty())
                    FUZZ_CHECK(memo.at(filled++) == k + "=" + v, "merged line %zu", filled - 1);
            FUZZ_CHECK(memo.size() == filled, "merge gave %zu lines for %zu values", memo.size(), filled);
            break;
        }
        }
    }
    TRACE("file %s\n", Shown(GetFile()).c_str());
    model.Check(TIniFile(filePath, storage), "reading the file anew");
    return 0;
}
