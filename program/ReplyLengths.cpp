/*
 * Parses the length bytes a stream profile states and compares passed replies with them.
 * ReadReplyLengths fetches the section's lines, has Compile turn them into items that never
 * overlap, and sets the source name that Check puts in its messages. ReplyLengthCheck wraps the
 * finished object in a function over the link, which takes the reply's parts, finds the item that
 * applies and returns an empty text or the reason for refusal. A line that cannot be read ends in
 * ELength.
 */
#include "ReplyLengths.h"

#include "Aldl.h"
#include "IniFile.h"
#include "ReplyMessage.h"
#include "ReplyParts.h"
#include "Streams.h"
#include "Utf8Path.h"

#include <filesystem>

namespace {

std::string LineHead(std::size_t line, std::string_view name) { return LineErrorHead("Length", line, name); }

[[noreturn]] void RaiseLineError(std::size_t line, std::string_view name, const std::string &reason)
{
    throw ELength(LineHead(line, name) + reason + ".");
}

[[noreturn]] void RaiseItemError(std::size_t line, std::string_view name, const std::string &reason,
                                 std::string_view item)
{
    throw ELength(LineHead(line, name) + reason + "\rIn item: " + std::string(item) + ".");
}

// "mode 1 message 0", "mode 1" (every message).
std::string Named(const TReplyLength &def)
{
    return def.Message ? Format("mode %d message %d", def.Mode, *def.Message) : Format("mode %d", def.Mode);
}

// Whether two statements would both apply to some reply.
bool Overlap(const TReplyLength &a, const TReplyLength &b)
{
    // An item without a message covers its whole mode, so $01 overlaps $01/0, while $01/0 and
    // $01/2 can stand side by side.
    return a.Mode == b.Mode && (!a.Message || !b.Message || *a.Message == *b.Message);
}

} // namespace

void TReplyLengths::Compile(const Lines &lines)
{
    // Cleared first, while the new items grow in a local vector: a throw at any later line leaves
    // the object empty, neither half filled nor still holding the lengths of an earlier profile.
    Items.clear();
    std::vector<TReplyLength> items;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        const std::string name = LineHasName(line) ? LineName(line) : line;
        if (!LineHasName(line))
            RaiseLineError(i, name, "Not a valid length.\r\rEach length must be of the form: Mode/Message=Length");
        TReplyLength def;
        if (const std::string reason = ReadModeItem(name, def.Mode, def.Message); !reason.empty())
            RaiseLineError(i, name, reason);
        const std::vector<std::string> parts = SplitCommaList(std::string_view(line).substr(line.find('=') + 1));
        if (parts.empty() || parts[0].empty())
            RaiseLineError(i, name, "A length needs the reply's length byte after the \"=\"");
        if (parts.size() > 1)
            RaiseItemError(i, name, "One length per line: the reply's length byte alone", parts[1]);
        int length = 0;
        if (!NumberTextIn(parts[0], 0, 255, length))
            RaiseItemError(i, name, "The length must be a number from 0 to 255 (the reply's length byte)", parts[0]);
        // The range check above keeps this narrowing lossless.
        def.Length = static_cast<uint8_t>(length);
        // Each earlier line added exactly one item or threw, so items[k] came from line k and k
        // can serve as the line number in the message. Skipping a line without adding an item
        // would break that.
        for (std::size_t k = 0; k < items.size(); ++k)
            if (Overlap(items[k], def))
                RaiseLineError(i, name,
                               (items[k].Message ? "The replies of " + Named(items[k]) + " are"
                                                 : "Every reply of " + Named(items[k]) + " is") +
                                   " given a length by line " + std::to_string(k));
        items.push_back(def);
    }
    Items = std::move(items);
}

const TReplyLength *TReplyLengths::Find(uint8_t mode, std::optional<uint8_t> message) const
{
    // Compile admits no two items that apply to the same reply, so the first hit is the only one
    // and the order of the lines does not matter.
    for (const TReplyLength &def : Items)
        if (ReadsReply(def.Mode, def.Message, mode, message))
            return &def;
    return nullptr;
}

std::string TReplyLengths::Check(uint8_t mode, std::optional<uint8_t> message, uint8_t length) const
{
    const TReplyLength *def = Find(mode, message);
    if (!def || def->Length == length)
        return {};
    return Format("Reply length $%02X is not the $%02X of ", length, def->Length) + Named(*def) +
           (Source.empty() ? std::string() : " in " + Source);
}

Lines ReadLengthLines(const TIniFile &profile)
{
    Lines lines;
    ReadSectionIntoLines(profile, LengthsSection, lines);
    return lines;
}

std::string LengthsSource(const TIniFile &profile)
{
    const std::string stream = profile.ReadString(StreamSection, "Name", "");
    return !stream.empty() ? "stream " + stream
                           : "the profile " + Utf8OfPath(PathOfUtf8(profile.FileName()).filename());
}

TReplyLengths ReadReplyLengths(const TIniFile &profile)
{
    TReplyLengths lengths;
    lengths.Compile(ReadLengthLines(profile));
    lengths.Source = LengthsSource(profile);
    return lengths;
}

std::function<std::string(const TAldl &)> ReplyLengthCheck(TReplyLengths lengths)
{
    if (lengths.Empty())
        return {};
    // The closure owns the lengths, so it stays usable after the caller's object is gone.
    return [lengths = std::move(lengths)](const TAldl &link) -> std::string {
        const std::optional<TReplyParts> parts = PassedReplyParts(link);
        if (!parts)
            return {};
        // PassedReplyParts gives parts only with three or more header bytes counted, so the length
        // byte at index 1 is there to read.
        return lengths.Check(parts->Mode, parts->Message, link.HeadBuf[1]);
    };
}
