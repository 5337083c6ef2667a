#pragma once
// The checks both definition readers' fuzz targets make on what they read.

#include "Codes.h"
#include "Definition.h"
#include "FuzzCheck.h"
#include "IniFile.h"
#include "Macro.h"
#include "MemoryIniStorage.h"
#include "ReplyLengths.h"
#include "Values.h"

#include <memory>
#include <string>
#include <string_view>

// No line break, NUL or other C0 control but a tab.
inline bool OneLine(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return false;
    return true;
}

template <typename Read>
void CheckImport(Read read, std::string_view bytes)
{
    TImported imported;
    try {
        imported = read(bytes);
    } catch (const EDefinition &e) {
        const std::string why = e.what();
        FUZZ_CHECK(!why.empty() && OneLine(why), "refusal not one line: %s", why.c_str());
        return;
    }
    for (const std::string &note : imported.Notes)
        FUZZ_CHECK(!note.empty() && OneLine(note), "note not one line: %s", note.c_str());
    const std::string text = WriteAld(imported.Profile);

    // The text, read back through the store as a front end reads it.
    MemoryIniStorage storage;
    storage.Files["/p.ald"] = text;
    const TIniFile ini("/p.ald", storage);
    const TProfileText again = ReadProfileText(ini);
    FUZZ_CHECK(again.Sections == imported.Profile.Sections, "the text does not read back:\n%s", text.c_str());
    FUZZ_CHECK(WriteAld(again) == text, "written again, another text");

    try {
        TValues values;
        values.Compile(ReadValueLines(ini));
        TCodes codes;
        codes.Compile(ReadCodeLines(ini));
        (void)ReadReplyLengths(ini);
        Lines macros;
        if (const IniEntries *m = imported.Profile.Find("MACROS"))
            for (const auto &[name, items] : *m)
                macros.push_back(name + "=" + items);
        static const std::unique_ptr<TMacro> macro = std::make_unique<TMacro>();   // large: set up once
        macro->Compile(macros, {});
    } catch (const std::exception &e) {
        FUZZ_CHECK(false, "a section does not compile: %s\n%s", e.what(), text.c_str());
    }
}
