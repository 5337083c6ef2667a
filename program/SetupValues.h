#pragma once
// The setup values of the profile and the settings file as one plain value:
// every key, its default and the load rules written once, so that the window
// copies between it and its controls and a front end without a window reads
// the same files the same way.

#include "Aldl.h"
#include "Common.h"
#include "IniFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Where a value lives in its file and what it is without one.  The window's
// controls and TSetupValues both use these.
struct SetupKey {
    const char *Key;
    const char *Default;   // nullptr: a rule of its own (the command default)
};
namespace SetupKeys {
// Profile, section "ALDL".
inline constexpr SetupKey MsgId{"MessageID", "$F4"};
inline constexpr SetupKey BaseLen{"BaseLength", "$56"};
inline constexpr SetupKey Wait{"Wait", "10"};
inline constexpr SetupKey PktSize{"PktSize", "12"};
inline constexpr SetupKey Command{"Command", nullptr};
// Written only when set or already in the profile, so that a profile saved
// without them stays as it was.
inline constexpr SetupKey ReplyId{"ReplyID", ""};
inline constexpr SetupKey Hybrid{"Hybrid", "N"};
// Settings, section "ALDL" ("Y" or "N").
inline constexpr SetupKey Echo{"Echo", "Y"};
inline constexpr SetupKey Hex{"Hex", "Y"};
// Settings, section "PORT".
inline constexpr SetupKey Port{"port", "1"};
inline constexpr SetupKey Baud{"baud", "8192"};
inline constexpr SetupKey Data{"data", "8"};
inline constexpr SetupKey Parity{"parity", "None"};
inline constexpr SetupKey Stop{"stop", "1"};
inline constexpr SetupKey T1{"t1", "20"};
inline constexpr SetupKey T2{"t2", "10"};
inline constexpr SetupKey T3{"t3", "50"};
} // namespace SetupKeys

// A flag's text in the files: "Y" (any case) is yes, anything else no.
bool SetupYes(std::string_view text);
const char *SetupFlag(bool on);

// The items of the five choices, in list order.
extern const std::span<const char *const> PortItems;
extern const std::span<const char *const> BaudItems;
extern const std::span<const char *const> DataItems;
extern const std::span<const char *const> ParityItems;
extern const std::span<const char *const> StopItems;

// The item equal to `text` ignoring case, as the list spells it; empty (no
// choice) when no item is.
std::string ChooseItem(std::span<const char *const> items, std::string_view text);

// The profile's optional [ALDL] entries that a save adds only when set:
// ReplyID when not empty, Hybrid when on; either is rewritten when the
// profile already has it.
void AddOptionalAldl(const TIniFile &profile, const std::string &replyId, bool hybrid, IniEntries &into);

struct TSetupValues {
    // Profile, section "ALDL": texts as typed.
    std::string MsgId = "$F4";
    std::string BaseLen = "$56";
    std::string Wait = "10";
    std::string PktSize = "12";
    std::string Command;   // empty: the command default applies
    std::string ReplyId;   // empty: replies carry the message ID
    bool Hybrid = false;   // a 160/8192-baud hybrid ECM ("Y")
    // Settings, section "ALDL".
    bool Echo = true;
    bool Hex = true;
    // Settings, section "PORT": choices hold an item text or nothing.
    std::string Port = "1";
    std::string Baud = "8192";
    std::string Data = "8";
    std::string Parity = "None";
    std::string Stop = "1";
    std::string T1 = "20";
    std::string T2 = "10";
    std::string T3 = "50";
    // Profile, sections "WORDS" and "MACROS": name=value lines.
    Lines Words;
    Lines Macros;

    // Every value but the lines back to its default; the command default then applies.
    void SetDefaults();
    // An empty command becomes the message ID, a comma and the base length.
    void CommandDefault();
    // SetDefaults, then the two files by the window's rules: a missing key
    // keeps the default (the command keeps what it held), a choice not in its
    // list is no choice, the sections are merged into the lines.  Throws
    // ETextEncoding for a UTF-16 file.
    void Load(const TIniFile &profile, const TIniFile &settings);
    // Writes every value (ReplyID and Hybrid only when set or already in
    // the profile); lines without "=" are dropped from Words and Macros
    // first.  Throws std::runtime_error "Unable to write to <file>" at the
    // first write that fails (what was written before stays written).
    void Save(TIniFile &profile, TIniFile &settings);
    // Only the settings file's values (sections "ALDL" and "PORT"), as Save
    // writes them; the profile is not touched.
    void SaveSettings(TIniFile &settings) const;

    // The port settings as the link object opens the port with them.
    AldlPortSettings PortSettings() const;
    // The macro names as the window's lists show them, in line order.
    std::vector<std::string> MacroNames() const;
    // The position of the macro `name` in that list: the first name as
    // typed, else the first equal ignoring case (the compiler's own rule).
    std::optional<int32_t> FindMacro(std::string_view name) const;
};
