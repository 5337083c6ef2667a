#pragma once
// What the .adx and .ads readers share: a profile built from a definition's
// requests, packets, values and codes, every line checked by the compiler
// that will read it, and the notes of what is left out.

#include "Definition.h"
#include "Values.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace definition {

// A request frame as a definition writes it: message ID, length, mode and
// data, without the checksum.
using TFrame = std::vector<uint8_t>;

// Where a raw value sits: a packet (TBuilder::Packet) and its data bytes
// (0 is the first byte after the mode).
struct TPlace {
    int Packet = -1;
    TValueKind Kind = TValueKind::Byte;
    int Offset = 0;      // the byte, a word's high byte, or the bit's byte
    int LowOffset = 0;   // a word's low byte
    int Bit = 0;
    bool operator==(const TPlace &) const = default;
};

// A value's formula in X, the raw number at its place.
struct TExpr {
    TPlace Place;
    std::string Formula;   // "X" for the raw number itself
};

class TBuilder {
public:
    explicit TBuilder(std::string_view source);

    // Something of the file at `line` that is not carried: "line 57: what".
    void Note(int line, std::string what);
    // An element of a kind that is skipped as a whole: one note for all of
    // them, at the first, saying why.
    void Skip(int line, const std::string &kind, const std::string &why);

    void Title(std::string title) { TitleText = std::move(title); }
    void Baud(int line, int baud);

    // The macro item sending `frame`, or none (noted at `line`, for
    // `element`) when the profile cannot send it: a message ID or base
    // length other than the file's first request's, a frame too short.
    std::optional<std::string> Request(int line, const std::string &element, const TFrame &frame);
    // The packet answering `frame` with `dataBytes` bytes after its mode
    // (none: not stated), found or added: its index.  Several requests for
    // one mode and message share one packet.
    int Packet(int line, const std::string &element, const TFrame &frame, std::optional<int> dataBytes);
    // The data bytes of packet `packet`, where stated.
    std::optional<int> PacketBytes(int packet) const { return Packets.at(packet).DataBytes; }

    // The frame the window's Command field gets (the monitor's request).
    void Command(const TFrame &frame);
    // A macro line; Data_Stream first.
    void Macro(int line, const std::string &element, std::string name, const std::vector<std::string> &items);

    // A value (noted and left out when outside its packet or its line does
    // not compile); an empty name takes `fallback`.
    void Value(int line, const std::string &element, std::string name, const std::string &fallback,
               const TExpr &expr, std::string unit);
    // A trouble code: one bit, set while it is 1.
    void Code(int line, const std::string &element, int number, const TPlace &place, std::string text);

    // The profile, its lines in file order, and the notes in file order.
    TImported Finish();

private:
    struct TPacket {
        int Mode = 0;
        std::optional<int> Message;
        std::optional<int> DataBytes;
        int Line = 0;
        std::string Element;
    };
    struct TNote {
        int Line;
        std::string Text;
    };
    struct TSkip {
        int Line;
        std::string Kind, Why;
        int Count;
    };
    struct TValueLine {
        int Line;
        std::string Element, Name;
        TExpr Expr;
        std::string Unit;
    };
    struct TCodeLine {
        int Line;
        std::string Element;
        int Number;
        TPlace Place;
        std::string Text;
    };
    struct TMacroLine {
        int Line;
        std::string Element, Name;
        std::vector<std::string> Items;
    };

    std::string ModeItem(int packet) const;
    std::string PlaceText(const TPlace &place) const;
    bool Inside(int line, const std::string &element, const TPlace &place);
    IniEntries LengthEntries();
    IniEntries MacroEntries();
    IniEntries ValueEntries();
    IniEntries CodeEntries();

    std::string Source;
    std::string TitleText;
    std::optional<int> BaudRate;
    std::optional<int> MessageId;
    std::optional<int> BaseLength;
    std::optional<TFrame> CommandFrame;
    std::vector<TPacket> Packets;
    std::vector<TNote> Notes;
    std::vector<TSkip> Skips;
    std::vector<TValueLine> ValueLines;
    std::vector<TCodeLine> CodeLines;
    std::vector<TMacroLine> MacroLines;
};

// Helpers both readers use.

// A name as a profile key can hold it: control characters and "=" become
// blanks, runs of blanks one, none around it, and no leading ";" or "[".
std::string CleanName(std::string_view text);
// A text kept on one line: control characters become blanks, none around it.
std::string CleanText(std::string_view text);
// An item of a definition line, in double quotes when it holds a blank, a
// comma, a double quote or a control character (its quotes doubled).
std::string QuoteItem(std::string_view text);
// Hex bytes, packed ("F45701") or separated by blanks or commas, each with
// an optional "0x" or "$": none when the text is not that.
std::optional<std::vector<uint8_t>> ReadHexBytes(std::string_view text);
// A number as the files write it: decimal, or hex with "0x", "$" or, where
// `hex` says so, bare.
std::optional<long long> ReadInteger(std::string_view text, bool hex = false);
std::optional<double> ReadReal(std::string_view text);
// "1", "true", "yes", "-1" (letter case ignored) are yes; "0", "false",
// "no" no; anything else none.
std::optional<bool> ReadFlag(std::string_view text);
// The shortest text that reads back as exactly `v`.
std::string RealText(double v);
// A file's text as UTF-8: a UTF-8 byte order mark dropped, UTF-16 (with its
// mark) converted, and text that is not UTF-8 read as Windows-1252 (then
// `fromWindows1252` is set).
std::string Utf8Text(std::string_view bytes, bool &fromWindows1252);
// The ALDL checksum of `frame`: the byte that makes the sum 0 modulo 256.
uint8_t Checksum(const TFrame &frame);
// `formula` with each name in `names` (a whole name, as muparser reads
// names) replaced by its text; other names stay.
std::string ReplaceNames(std::string_view formula, const std::map<std::string, std::string> &names);
// A formula of `inner` (an expression in X) looked up in a table of
// (input, output) rows: straight lines between the rows, the first and last
// outputs beyond them.  None when the table has no two distinct inputs.
std::optional<std::string> TableFormula(const std::string &inner, std::vector<std::pair<double, double>> rows);
// The raw number of a signed value of `bits` bits as X reads it unsigned.
std::string SignedX(int bits);
// A code's number and description from a title that starts with it
// ("12 Crank Sensor/System Check"); none when it does not.
std::optional<std::pair<int, std::string>> CodeTitle(std::string_view title);

} // namespace definition
