/*
 * Moves the setup values between TSetupValues and two ini files, the profile and the settings.
 * Tables pair most values with their key and default, and the same tables drive SetDefaults, Load
 * and Save, so a new text or choice value needs a member, a key and a table row. The flags and the
 * reply ID are handled by hand in each of those methods. Load sets the defaults first and reads
 * over them; Save stops with an exception at the first write that fails.
 */
#include "SetupValues.h"

#include <stdexcept>

namespace {

const char *const Ports[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
const char *const Bauds[] = {"75",   "110",  "134",  "150",  "300",   "600",   "1200",  "1800",  "3400",
                             "4800", "7200", "8192", "9600", "14400", "19200", "38400", "57600", "115200"};
const char *const Datas[] = {"4", "5", "6", "7", "8"};
const char *const Parities[] = {"Odd", "None", "Mark", "Even"};
const char *const Stops[] = {"1", "1.5", "2"};

// Where each value lives; one table serves defaults, load and save.
struct TextKey {
    // A pointer to member, so that one loop can read or write a different string of the object for
    // each row through this->*k.Value.
    std::string TSetupValues::*Value;
    SetupKey Where;
};
struct ChoiceKey {
    std::string TSetupValues::*Value;
    SetupKey Where;
    std::span<const char *const> Items;
};

// Profile, section "ALDL", in the order they are read.
const TextKey ProfileTexts[] = {
    {&TSetupValues::MsgId, SetupKeys::MsgId}, {&TSetupValues::BaseLen, SetupKeys::BaseLen},
    {&TSetupValues::Wait, SetupKeys::Wait},   {&TSetupValues::PktSize, SetupKeys::PktSize},
    {&TSetupValues::Command, SetupKeys::Command},
};
// Settings, section "PORT".
const ChoiceKey PortChoices[] = {
    {&TSetupValues::Port, SetupKeys::Port, Ports},       {&TSetupValues::Baud, SetupKeys::Baud, Bauds},
    {&TSetupValues::Data, SetupKeys::Data, Datas},       {&TSetupValues::Parity, SetupKeys::Parity, Parities},
    {&TSetupValues::Stop, SetupKeys::Stop, Stops},
};
// These rows are assigned their default without a null test, unlike ProfileTexts, so each key here
// needs a default that is not nullptr.
const TextKey PortTexts[] = {
    {&TSetupValues::T1, SetupKeys::T1},
    {&TSetupValues::T2, SetupKeys::T2},
    {&TSetupValues::T3, SetupKeys::T3},
};

void Check(bool written, const TIniFile &ini)
{
    if (!written)
        throw std::runtime_error("Unable to write to " + ini.FileName());
}

} // namespace

bool SetupYes(std::string_view text) { return UpperCase(text) == "Y"; }

const char *SetupFlag(bool on) { return on ? "Y" : "N"; }

// The header's extern declarations give these constants external linkage; without them a const at
// namespace scope would be private to this unit.
const std::span<const char *const> PortItems = Ports;
const std::span<const char *const> BaudItems = Bauds;
const std::span<const char *const> DataItems = Datas;
const std::span<const char *const> ParityItems = Parities;
const std::span<const char *const> StopItems = Stops;

std::string ChooseItem(std::span<const char *const> items, std::string_view text)
{
    // Returns the list's own spelling, so "none" from a file becomes "None" and later comparisons
    // see one form.
    for (const char *item : items)
        if (SameText(item, text))
            return item;
    return {};
}

void AddOptionalAldl(const TIniFile &profile, const std::string &replyId, bool hybrid, IniEntries &into)
{
    // A default that no value read from a file can be.
    const auto has = [&profile](const SetupKey &key) { return profile.ReadString("ALDL", key.Key, "\n") != "\n"; };
    // A key already in the profile is written even when the value is now empty or off. Otherwise
    // clearing a reply ID would leave the old one in the file, to come back at the next load.
    if (!replyId.empty() || has(SetupKeys::ReplyId))
        into.emplace_back(SetupKeys::ReplyId.Key, replyId);
    if (hybrid || has(SetupKeys::Hybrid))
        into.emplace_back(SetupKeys::Hybrid.Key, SetupFlag(hybrid));
}

void TSetupValues::CommandDefault()
{
    // With the default ID and base length this gives "$F4,$56"; a command that is already set is
    // left alone.
    if (Command.empty())
        Command = MsgId + "," + BaseLen;
}

void TSetupValues::SetDefaults()
{
    // The command's default is nullptr and is skipped here, so a command set earlier survives a
    // reset.
    for (const TextKey &k : ProfileTexts)
        if (k.Where.Default)
            this->*k.Value = k.Where.Default;
    ReplyId.clear();
    Hybrid = false;
    Echo = true;
    // Has to follow the loop above, since it builds the command from the message ID and base
    // length set there.
    CommandDefault();
    Hex = true;
    for (const ChoiceKey &k : PortChoices)
        this->*k.Value = ChooseItem(k.Items, k.Where.Default);
    for (const TextKey &k : PortTexts)
        this->*k.Value = k.Where.Default;
}

void TSetupValues::Load(const TIniFile &profile, const TIniFile &settings)
{
    // A UTF-16 file would read as empty: every value its default.
    profile.CheckEncoding();
    settings.CheckEncoding();
    // Must come before the reads below, which pass each member's present value as the fallback for
    // a missing key.
    SetDefaults();
    // Each read falls back to what the value holds now.
    for (const TextKey &k : ProfileTexts)
        this->*k.Value = profile.ReadString("ALDL", k.Where.Key, this->*k.Value);
    ReplyId = profile.ReadString("ALDL", SetupKeys::ReplyId.Key, SetupKeys::ReplyId.Default);
    Hybrid = SetupYes(profile.ReadString("ALDL", SetupKeys::Hybrid.Key, SetupKeys::Hybrid.Default));
    Echo = SetupYes(settings.ReadString("ALDL", SetupKeys::Echo.Key, SetupKeys::Echo.Default));
    Hex = SetupYes(settings.ReadString("ALDL", SetupKeys::Hex.Key, SetupKeys::Hex.Default));
    // The text read goes through the item list: a value that is not an item leaves the member
    // empty rather than at its default.
    for (const ChoiceKey &k : PortChoices)
        this->*k.Value = ChooseItem(k.Items, settings.ReadString("PORT", k.Where.Key, this->*k.Value));
    for (const TextKey &k : PortTexts)
        this->*k.Value = settings.ReadString("PORT", k.Where.Key, this->*k.Value);
    ReadSectionIntoLines(profile, "WORDS", Words);
    ReadSectionIntoLines(profile, "MACROS", Macros);
}

void TSetupValues::Save(TIniFile &profile, TIniFile &settings)
{
    IniEntries aldl;
    for (const TextKey &k : ProfileTexts)
        aldl.emplace_back(k.Where.Key, this->*k.Value);
    // Needs the profile as it stands on disk or in memory before the write, to see which optional
    // keys it already has.
    AddOptionalAldl(profile, ReplyId, Hybrid, aldl);
    Check(profile.WriteStrings("ALDL", aldl), profile);
    SaveSettings(settings);
    // Changes the object's own lines, not just what is written, which is why Save is not const
    // while SaveSettings is.
    RemoveLinesWithoutEquals(Words);
    RemoveLinesWithoutEquals(Macros);
    Check(ReplaceSectionWithLines(profile, "WORDS", Words), profile);
    Check(ReplaceSectionWithLines(profile, "MACROS", Macros), profile);
}

void TSetupValues::SaveSettings(TIniFile &settings) const
{
    Check(settings.WriteStrings("ALDL", {{SetupKeys::Echo.Key, SetupFlag(Echo)}, {SetupKeys::Hex.Key, SetupFlag(Hex)}}),
          settings);
    IniEntries port;
    for (const ChoiceKey &k : PortChoices)
        port.emplace_back(k.Where.Key, this->*k.Value);
    for (const TextKey &k : PortTexts)
        port.emplace_back(k.Where.Key, this->*k.Value);
    Check(settings.WriteStrings("PORT", port), settings);
}

// Positional, with parity before data bits, unlike the order of PortChoices. The members are all
// strings, so a swap here could go unnoticed by the compiler.
AldlPortSettings TSetupValues::PortSettings() const { return {Port, Baud, Parity, Data, Stop, T1, T2, T3}; }

std::vector<std::string> TSetupValues::MacroNames() const
{
    std::vector<std::string> names;
    // Adds one name for every line, even an empty one, so that a position in this list is also the
    // line's index in Macros; FindMacro returns such a position.
    for (const std::string &line : Macros)
        names.push_back(LineName(line));
    return names;
}

std::optional<int32_t> TSetupValues::FindMacro(std::string_view name) const
{
    const std::vector<std::string> names = MacroNames();
    // The exact pass runs over the whole list before case is ignored: with macros "READ" and
    // "Read", asking for "Read" gives 1, not 0, and asking for "read" gives 0.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int32_t>(i);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], name))
            return static_cast<int32_t>(i);
    return std::nullopt;
}
