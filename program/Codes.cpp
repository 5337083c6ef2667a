/*
 * Turns the code lines of a profile into single-bit definitions and looks those bits up in
 * replies. Compile gets each line's key from CodeKey and its place from Place; Decode and Observe
 * then ask TCodeDef::Read about every definition, and an answer of none means the reply says
 * nothing about that code. A TCodeTrack pairs its states with the definitions by index alone, so
 * it follows one TCodes and has to be Reset when that one is compiled anew.
 */
#include "Codes.h"

#include "ProfileField.h"
#include "ReplyMessage.h"

#include <algorithm>

namespace {

constexpr int MaxNumber = 9999;
// The letters of lettered codes in the order their keys take; each letter's
// keys follow the numbers' in blocks of 10000.
constexpr std::string_view CodeLetters = "PCBU";
constexpr int LetterBlock = MaxNumber + 1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text that is meant as a lettered code: a code letter in either case and a digit.
bool LooksLettered(std::string_view text)
{
    // Clearing bit 0x20 makes a small letter a capital ("p", 0x70, becomes "P", 0x50), so "p0155"
    // counts here although CodeKey refuses it. The answer only picks which message Compile raises.
    return text.size() >= 2 && CodeLetters.find(static_cast<char>(text[0] & ~0x20)) != std::string_view::npos &&
           IsDigit(text[1]);
}

std::string LineHead(std::size_t line, std::string_view name) { return LineErrorHead("Code", line, name); }

[[noreturn]] void RaiseLineError(std::size_t line, std::string_view name, const std::string &reason)
{
    throw ECode(LineHead(line, name) + reason + ".");
}

// Thrown and caught inside Compile, which adds the line's head and the text of the item at fault.
struct EItem {
    std::string Reason;
};

// Cuts at the first dot: "19.7" gives Offset 19 and Bit 7, and so does "$13.7", as both halves are
// number texts. In "19.7.1" the second half is "7.1", which is no number, so the bit is refused.
void Place(std::string_view text, TCodeDef &def)
{
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || !NumberTextIn(text.substr(0, dot), 0, 255, def.Offset))
        throw EItem{"A code is one bit: N.B, the data byte N (0 is the first after the mode) and its bit B"};
    if (!NumberTextIn(text.substr(dot + 1), 0, 7, def.Bit))
        throw EItem{"The bit must be a number from 0 (the lowest) to 7"};
}

} // namespace

std::optional<int> CodeKey(std::string_view text)
{
    // Only a capital matches. Any other text, the empty one included, goes on to the number
    // reading below, which refuses what is no number.
    const std::size_t letter = text.empty() ? std::string_view::npos : CodeLetters.find(text[0]);
    if (letter != std::string_view::npos) {
        if (text.size() != 5 || !std::all_of(text.begin() + 1, text.end(), IsDigit))
            return std::nullopt;
        int digits = 0;
        for (const char c : text.substr(1))
            digits = digits * 10 + (c - '0');
        // The letter's place counts from 1 here, which keeps block 0 for plain numbers: U1000 is
        // 10000 * 4 + 1000 = 41000.
        return LetterBlock * static_cast<int>(letter + 1) + digits;
    }
    int number = 0;
    if (!NumberTextIn(text, 0, MaxNumber, number))
        return std::nullopt;
    return number;
}

std::string CodeName(int key)
{
    const int block = key / LetterBlock;
    if (key < LetterBlock || block > static_cast<int>(CodeLetters.size()))
        return std::to_string(key);
    const int digits = key % LetterBlock;
    std::string name(1, CodeLetters[static_cast<std::size_t>(block - 1)]);
    // Goes through all four places so that leading zeros stay: 155 gives 0, 1, 5, 5.
    for (int unit = 1000; unit > 0; unit /= 10)
        name += static_cast<char>('0' + digits / unit % 10);
    return name;
}

std::optional<bool> TCodeDef::Read(uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data) const
{
    // The size test also guards the index below. A reply too short for the byte gives none rather
    // than false, so that a tracked code keeps its state.
    if (!ReadsReply(Mode, Message, mode, message) || static_cast<std::size_t>(Offset) >= data.size())
        return std::nullopt;
    return ((data[Offset] >> Bit) & 1) != 0;
}

void TCodes::Compile(const Lines &lines)
{
    // Emptied before any line is read and filled only after the last one, so a throw in between
    // leaves no codes behind.
    Items.clear();
    std::vector<TCodeDef> items;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        // A line without "=" stands as its own name, so that the message can show it.
        const std::string name = LineHasName(line) ? LineName(line) : line;
        TCodeDef def;
        const std::optional<int> key = CodeKey(name);
        if (!key && LooksLettered(name))
            RaiseLineError(i, name,
                           "A code with a letter is written as GM prints it: P, C, B or U and four digits (P0155)");
        if (!key)
            RaiseLineError(i, name, "The code must be a number from 0 to " + std::to_string(MaxNumber));
        def.Number = *key;
        std::vector<std::string> parts;
        try {
            parts = ReadProfileFields(line);
        } catch (const EProfileField &e) {
            throw ECode(ProfileFieldMessage(LineHead(i, name), e));
        }
        if (parts.size() < 3)
            RaiseLineError(i, name,
                           "Not a valid code.\r\rEach code must be of the form: Number=Mode,Byte.Bit,Description");
        // Keys are compared, not spellings, so "$0E" clashes with "14". Each earlier line has
        // added exactly one definition or thrown, so k is also that line's number.
        for (std::size_t k = 0; k < items.size(); ++k)
            if (items[k].Number == def.Number)
                RaiseLineError(i, name, "The code is taken by line " + std::to_string(k));
        // Moves along with the item being read, so that the handler can quote the right one.
        std::size_t at = 0;
        try {
            if (parts.size() > 3) {
                at = 3;
                throw EItem{"Too many items: a description that holds blanks or commas goes in double quotes"};
            }
            const std::string reason = ReadModeItem(parts[at = 0], def.Mode, def.Message);
            if (!reason.empty())
                throw EItem{reason};
            Place(parts[at = 1], def);
            if (parts[at = 2].empty())
                throw EItem{"A code needs a description"};
            def.Text = parts[2];
        } catch (const EItem &e) {
            throw ECode(LineHead(i, name) + e.Reason + "\rIn item: " + parts[at] + ".");
        }
        items.push_back(std::move(def));
    }
    Items = std::move(items);
}

bool TCodes::Decode(uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data,
                    std::vector<std::size_t> &setIndexes) const
{
    setIndexes.clear();
    bool carried = false;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const std::optional<bool> set = Items[i].Read(mode, message, data);
        carried = carried || set.has_value();
        if (set.value_or(false))
            setIndexes.push_back(i);
    }
    return carried;
}

Lines ReadCodeLines(const TIniFile &profile)
{
    return ReadProfileLines(profile, CodesSection);
}

void TCodeTrack::Reset(const TCodes &codes)
{
    Items.assign(codes.Size(), TState{});
    SetListStale = true;
}

bool TCodeTrack::Observe(const TCodes &codes, uint8_t mode, std::optional<uint8_t> message,
                         std::span<const uint8_t> data, double seconds, std::vector<std::size_t> *setHere)
{
    // Sizes a new track on its first reply. Only the count is compared, so other definitions of
    // the same number go unnoticed here.
    if (Items.size() != codes.Size())
        Reset(codes);
    if (setHere)
        setHere->clear();
    bool carried = false;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const std::optional<bool> set = codes.Defs()[i].Read(mode, message, data);
        if (!set)
            continue;
        carried = true;
        TState &state = Items[i];
        state.Read = true;
        // A reply that repeats the known state leaves the list from SetNow valid.
        if (state.Set != *set) {
            state.Set = *set;
            SetListStale = true;
        }
        if (*set) {
            // Set at 5 s, clear at 7 s and set again at 9 s still reads 5.
            if (!state.FirstSeen)
                state.FirstSeen = seconds;
            if (setHere)
                setHere->push_back(i);
        }
    }
    return carried;
}

const std::vector<std::size_t> &TCodeTrack::SetNow() const
{
    // Rebuilt only after a change. The reference returned stays the same object, whose contents a
    // later call may replace.
    if (SetListStale) {
        SetList.clear();
        for (std::size_t i = 0; i < Items.size(); ++i)
            if (Items[i].Set)
                SetList.push_back(i);
        SetListStale = false;
    }
    return SetList;
}
