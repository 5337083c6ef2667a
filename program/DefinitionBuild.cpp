/*
 * Collects the frames, packets, macros, values and codes of a definition and turns them into the
 * sections of a profile, with notes on what could not be carried. Request and Packet come first:
 * one settles the message ID and base length, the other gives the index that a TPlace refers to,
 * which Value and Code look up at once. Lines then wait in lists until Finish, because the text
 * for a mode depends on all the packets known. Finish test-compiles the entries, drops those that
 * fail with a note, and sorts the notes by line. The free functions below clean texts, read
 * numbers and build formulas.
 */
#include "DefinitionBuild.h"

#include "Codes.h"
#include "DefinitionXml.h"
#include "Macro.h"
#include "ReplyLengths.h"

#include <muParser.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>

namespace definition {

namespace {

// Keeps only the low byte, so 0x156 would show as $56; a sum that can pass 255 has to be tested
// before it gets here, as LengthEntries does.
std::string Hex2(int v) { return Format("$%02X", static_cast<unsigned>(v & 0xFF)); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's text, so that text must outlive it.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Anything but a hex digit gives -1, which ReadHexBytes tests before it builds a byte.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The compiler's reason from its message "Line 0 - Value: N\rError: why\rIn item: x.",
// on one line: "why (in item: x)".
std::string Reason(const std::string &message)
{
    const std::string mark = "Error: ";
    const auto at = message.find(mark);
    std::string r = at == std::string::npos ? message : message.substr(at + mark.size());
    // The full stop goes before the item is cut out, or it would end up inside the bracket.
    if (!r.empty() && r.back() == '.')
        r.pop_back();
    // The mark is ten characters long with its carriage return, hence the 10 below.
    const auto item = r.find("\rIn item: ");
    if (item != std::string::npos)
        r = r.substr(0, item) + " (in item: " + r.substr(item + 10) + ")";
    // Carriage returns still left would break the note over several lines.
    std::replace(r.begin(), r.end(), '\r', ' ');
    return r;
}

// The first name in `formula` called as a function that the formula engine
// does not have ("lbar(X)"), or empty.
std::string UnknownFunction(std::string_view formula)
{
    // Built once and used only to look up the names of its functions; no formula is evaluated with
    // it.
    static const mu::Parser parser;
    const auto isStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    const auto isName = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
    for (std::size_t i = 0; i < formula.size();) {
        // A name starts only where no letter, digit, underscore or point stands before it, so the
        // "e5" of "1e5" is passed over.
        if (!isStart(formula[i]) || (i > 0 && (isName(formula[i - 1]) || formula[i - 1] == '.'))) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < formula.size() && isName(formula[i]))
            ++i;
        // Blanks may stand between a name and its bracket: "sin (X)" is a call too. A name with no
        // bracket after it, such as X, is left for the compiler to judge.
        std::size_t k = i;
        while (k < formula.size() && formula[k] == ' ')
            ++k;
        const std::string name(formula.substr(start, i - start));
        if (k < formula.size() && formula[k] == '(' && !parser.GetFunDef().contains(name))
            return name;
    }
    return {};
}

// Unique names, letter case ignored: "Name", "Name_2", ...
class TNames {
public:
    // Each candidate is tested again, so after "RPM" and "rpm_2" a further "Rpm" becomes "Rpm_3".
    // The spelling asked for is kept; only the comparison uses upper case.
    std::string Take(const std::string &name)
    {
        std::string n = name;
        for (int k = 2; Used.contains(UpperCase(n)); ++k)
            n = name + "_" + std::to_string(k);
        Used.insert(UpperCase(n));
        return n;
    }

private:
    std::set<std::string> Used;
};

} // namespace

TBuilder::TBuilder(std::string_view source) : Source(source) {}

void TBuilder::Note(int line, std::string what) { Notes.push_back({line, std::move(what)}); }

// One entry for each kind, with the line and reason of its first case; later cases only raise the
// count, and their own reasons are dropped.
void TBuilder::Skip(int line, const std::string &kind, const std::string &why)
{
    for (TSkip &s : Skips)
        if (s.Kind == kind) {
            ++s.Count;
            return;
        }
    Skips.push_back({line, kind, why, 1});
}

// The last rate given is the one Finish writes to the DEFINITION section, as information only.
void TBuilder::Baud(int line, int baud)
{
    BaudRate = baud;
    if (baud != 8192)
        Note(line, "the link runs at " + std::to_string(baud) +
                       " baud: a profile holds no baud rate, so set it in the settings (the Port tab, or "
                       "brivano-run --baud " + std::to_string(baud) + ")");
}

// Turns a whole request frame into the item a macro lists, or notes why it can't and returns
// nothing. The frame must come without its checksum, which would be counted as one more data byte.
// F4 57 01 00 has one byte after the mode, so its base is 0x57 - 1 = 0x56 and the item is
// "($01,$00)"; F4 56 01 has the same base and gives plain "$01".
std::optional<std::string> TBuilder::Request(int line, const std::string &element, const TFrame &frame)
{
    if (frame.size() < 3) {
        Note(line, element + " is not carried: a request needs a message ID, a length and a mode byte");
        return std::nullopt;
    }
    const int after = static_cast<int>(frame.size()) - 3;   // bytes after the mode
    const int base = frame[1] - after;
    if (base < 0) {
        Note(line, element + " is not carried: its length byte " + Hex2(frame[1]) + " is less than the " +
                       std::to_string(after) + " bytes after its mode");
        return std::nullopt;
    }
    // The first frame to get this far settles the ID and base length for the whole profile; later
    // frames must match both, since a profile has room for one pair.
    if (!MessageId) {
        MessageId = frame[0];
        BaseLength = base;
    } else if (*MessageId != frame[0] || *BaseLength != base) {
        Note(line, element + " is not carried: a profile sends every request with one message ID and base " +
                       "length, " + Hex2(*MessageId) + " and " + Hex2(*BaseLength) + " here, and it has " +
                       Hex2(frame[0]) + " and " + Hex2(base));
        return std::nullopt;
    }
    std::string item;
    for (std::size_t i = 2; i < frame.size(); ++i)
        item += (item.empty() ? "" : ",") + Hex2(frame[i]);
    return frame.size() > 3 ? "(" + item + ")" : item;
}

// Returns the index of the packet for this request, adding it if it is new. Requests count as the
// same when mode and fourth byte agree; bytes after those are not compared. Packets are only ever
// appended here, so an index stays good for the places that hold it.
int TBuilder::Packet(int line, const std::string &element, const TFrame &frame, std::optional<int> dataBytes)
{
    TPacket p;
    // A frame too short to have a mode is filed under mode 0 instead of being refused, so the
    // caller still gets a valid index.
    p.Mode = frame.size() > 2 ? frame[2] : 0;
    if (frame.size() > 3)
        p.Message = frame[3];
    p.DataBytes = dataBytes;
    p.Line = line;
    p.Element = element;
    for (std::size_t i = 0; i < Packets.size(); ++i) {
        TPacket &q = Packets[i];
        if (q.Mode != p.Mode || q.Message != p.Message)
            continue;
        // A size that was unknown is filled in by a later element; once known it is not replaced,
        // and a different one only makes a note.
        if (!q.DataBytes)
            q.DataBytes = dataBytes;
        else if (dataBytes && *dataBytes != *q.DataBytes)
            Note(line, element + " answers the same request as " + q.Element + " (line " + std::to_string(q.Line) +
                           ") with " + std::to_string(*dataBytes) + " data bytes instead of " +
                           std::to_string(*q.DataBytes) + ": the first is kept");
        return static_cast<int>(i);
    }
    Packets.push_back(std::move(p));
    return static_cast<int>(Packets.size() - 1);
}

// The first frame wins. It is kept without a checksum, which Finish appends.
void TBuilder::Command(const TFrame &frame)
{
    if (!CommandFrame)
        CommandFrame = frame;
}

void TBuilder::Macro(int line, const std::string &element, std::string name, const std::vector<std::string> &items)
{
    // Data_Stream first, as the stream profiles have it.
    const bool first = name == "Data_Stream";
    // The flag is worked out beforehand because the name is moved from in this call. Other macros
    // keep the order in which they came, which also decides who gets a slot when there are too
    // many.
    MacroLines.insert(first ? MacroLines.begin() : MacroLines.end(), {line, element, std::move(name), items});
}

// Value and Code call this before they queue a line, so ModeItem and PlaceText later meet only
// places with a known packet. An index that Packet did not give makes at() throw.
bool TBuilder::Inside(int line, const std::string &element, const TPlace &place)
{
    const std::optional<int> bytes = Packets.at(place.Packet).DataBytes;
    // Either byte of a word may be the later one, so the larger offset counts. In a packet of 10
    // data bytes a word at 9 and 10 is refused, as the last valid offset is 9.
    const int last = place.Kind == TValueKind::Word ? std::max(place.Offset, place.LowOffset) : place.Offset;
    // LowOffset must not be negative for a byte or a bit either, as it is tested for every kind.
    // While the packet's size is unknown, only negative offsets are refused.
    if (std::min(place.Offset, place.LowOffset) < 0 || (bytes && last >= *bytes)) {
        Note(line, element + " is not carried: it lies outside its packet (byte " + std::to_string(last) +
                       (bytes ? " of " + std::to_string(*bytes) + " data bytes)" : ")"));
        return false;
    }
    return true;
}

// Queues a value if its place fits. The name falls back to the cleaned fallback and then to
// "Value", so it is never empty; equal names are told apart later, in ValueEntries.
void TBuilder::Value(int line, const std::string &element, std::string name, const std::string &fallback,
                     const TExpr &expr, std::string unit)
{
    if (!Inside(line, element, expr.Place))
        return;
    name = CleanName(name);
    if (name.empty())
        name = CleanName(fallback);
    if (name.empty())
        name = "Value";
    TExpr e = expr;
    e.Formula = CleanText(e.Formula);
    ValueLines.push_back({line, element, std::move(name), std::move(e), CleanText(unit)});
}

// An empty text is allowed here; CodeEntries puts "Code N" in its place.
void TBuilder::Code(int line, const std::string &element, int number, const TPlace &place, std::string text)
{
    if (!Inside(line, element, place))
        return;
    CodeLines.push_back({line, element, number, place, CleanText(text)});
}

// The answer changes as packets are added, so it is asked for only while Finish builds the
// sections. With messages 0 and 1 under mode 1 the items are "$01/0" and "$01/1"; with just one of
// them it is "$01".
std::string TBuilder::ModeItem(int packet) const
{
    const TPacket &p = Packets.at(packet);
    // A message is named only where the mode has more than one.
    bool several = false;
    for (const TPacket &q : Packets)
        several = several || (q.Mode == p.Mode && q.Message != p.Message);
    std::string item = Hex2(p.Mode);
    if (several && p.Message)
        item += "/" + std::to_string(*p.Message);
    return item;
}

// A word at 3 and 4 gives "3-4", bit 2 of byte 5 gives "5.2", and byte 5 alone gives "5". The two
// offsets of a word are written in the order held, not sorted.
std::string TBuilder::PlaceText(const TPlace &place) const
{
    switch (place.Kind) {
    case TValueKind::Word:
        return std::to_string(place.Offset) + "-" + std::to_string(place.LowOffset);
    case TValueKind::Bit:
        return std::to_string(place.Offset) + "." + std::to_string(place.Bit);
    case TValueKind::Byte:
        break;
    }
    return std::to_string(place.Offset);
}

IniEntries TBuilder::LengthEntries()
{
    IniEntries entries;
    for (std::size_t i = 0; i < Packets.size(); ++i) {
        const TPacket &p = Packets[i];
        // With no size given there is nothing to work out a reply length from, so the packet gets
        // no entry.
        if (!p.DataBytes)
            continue;
        // With base length 0x56 and 63 data bytes this is 86 + 63 = 149, written "$95". The
        // default serves when no request has settled a base.
        const int length = BaseLength.value_or(0x56) + *p.DataBytes;
        if (length > 255) {
            Note(p.Line, p.Element + ": its reply length is not carried: the base length and " +
                             std::to_string(*p.DataBytes) + " data bytes make more than a length byte holds");
            continue;
        }
        entries.emplace_back(ModeItem(static_cast<int>(i)), Hex2(length));
    }
    TReplyLengths check;
    try {
        Lines lines;
        for (const auto &[k, v] : entries)
            lines.push_back(k + "=" + v);
        check.Compile(lines);
    } catch (const ELength &e) {
        Note(0, "the reply lengths are not carried: " + Reason(e.what()));
        entries.clear();
    }
    return entries;
}

IniEntries TBuilder::MacroEntries()
{
    IniEntries entries;
    std::vector<const TMacroLine *> from;
    TNames names;
    for (const TMacroLine &m : MacroLines) {
        // A macro can end up empty when none of its requests could be carried; it takes no slot
        // and no name.
        if (m.Items.empty())
            continue;
        if (entries.size() == static_cast<std::size_t>(MacroSlots)) {
            Note(m.Line, m.Element + " is not carried: a profile holds " + std::to_string(MacroSlots) + " macros");
            continue;
        }
        std::string text;
        for (const std::string &item : m.Items)
            text += (text.empty() ? "" : ",") + item;
        entries.emplace_back(names.Take(CleanName(m.Name).empty() ? "Macro" : CleanName(m.Name)), text);
        // Runs in step with entries, so that a macro that fails below can be traced to its line
        // and element. The pointers hold because MacroLines is not changed in this method.
        from.push_back(&m);
    }
    // All in one compile (the table is large); one by one only to find the faulty.
    const auto lines = [](const IniEntries &e) {
        Lines l;
        for (const auto &[name, text] : e)
            l.push_back(name + "=" + text);
        return l;
    };
    // One table per thread, kept: it is large to set up.
    thread_local const std::unique_ptr<TMacro> macro = std::make_unique<TMacro>();
    try {
        macro->Compile(lines(entries), {});
        return entries;
    } catch (const EMacro &) {
    }
    // Reached only when the set failed as a whole; each macro is now judged alone, and one that
    // fails costs only itself.
    IniEntries kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        try {
            macro->Compile(lines({entries[i]}), {});
            kept.push_back(entries[i]);
        } catch (const EMacro &e) {
            Note(from[i]->Line, from[i]->Element + " is not carried: " + Reason(e.what()));
        }
    }
    return kept;
}

IniEntries TBuilder::ValueEntries()
{
    IniEntries entries;
    TNames names;
    TValues check;
    std::size_t keyBudget = TIniFile::KeyListBudget;
    for (const TValueLine &v : ValueLines) {
        // The name is taken before the checks, so a value that is then refused still uses it up,
        // and the next of the same name gets "_2".
        const std::string name = names.Take(v.Name);
        std::string items = ModeItem(v.Expr.Place.Packet) + ", " + PlaceText(v.Expr.Place);
        // X alone is the raw value unchanged, so it is stored as no formula at all.
        const std::string formula = v.Expr.Formula == "X" ? std::string() : v.Expr.Formula;
        // An empty formula still leaves its comma, so that a unit after it stays in its own
        // position: "$01, 3, , rpm".
        const std::string withFormula = items + ", " + (formula.empty() ? std::string() : QuoteItem(formula));
        // Tested ahead of the compiler so that the note can name the missing function.
        if (const std::string f = UnknownFunction(formula); !f.empty()) {
            Note(v.Line, v.Element + " is not carried: its equation calls " + f +
                             ", a function Brivano's formulas do not have");
            continue;
        }
        // Compiled once as written; again without its unit only when that fails.
        const std::string withUnit = v.Unit.empty() ? withFormula : withFormula + ", " + QuoteItem(v.Unit);
        try {
            check.Compile({name + "=" + withUnit});
            items = withUnit;
        } catch (const EValue &e) {
            // Without a unit both texts are the same, so a second try would only fail again.
            if (v.Unit.empty()) {
                Note(v.Line, v.Element + " is not carried: " + Reason(e.what()));
                continue;
            }
            try {
                check.Compile({name + "=" + withFormula});
            } catch (const EValue &bare) {
                Note(v.Line, v.Element + " is not carried: " + Reason(bare.what()));
                continue;
            }
            Note(v.Line, v.Element + ": its unit is not carried: " + Reason(e.what()));
            items = withFormula;
        }
        // With neither formula nor unit the text ends in the bare separator, as in "$01, 3, "; it
        // is cut back to "$01, 3".
        if (formula.empty() && items.ends_with(", "))
            items.resize(items.size() - 2);
        // The store lists the keys of a section only as far as they fit its list.
        if (name.size() + 1 > keyBudget) {
            Note(v.Line, v.Element + " is not carried: the names before it fill a profile section");
            continue;
        }
        // A name costs its length plus one, so "RPM" takes 4. Only values that are really carried
        // are charged, and a shorter name may still fit after a longer one was refused.
        keyBudget -= name.size() + 1;
        entries.emplace_back(name, items);
    }
    return entries;
}

IniEntries TBuilder::CodeEntries()
{
    IniEntries entries;
    std::map<int, std::string> taken;
    TCodes check;
    std::size_t keyBudget = TIniFile::KeyListBudget;
    for (const TCodeLine &c : CodeLines) {
        // The number is the key of the entry, so it can occur once. It is marked as taken only
        // after its line has passed the checks, so a refused line leaves the number free for a
        // later one.
        if (const auto t = taken.find(c.Number); t != taken.end()) {
            Note(c.Line, c.Element + " is not carried: code " + std::to_string(c.Number) + " is " + t->second);
            continue;
        }
        const std::string name = std::to_string(c.Number);
        const std::string items = ModeItem(c.Place.Packet) + ", " + PlaceText(c.Place) + ", " +
                                  QuoteItem(c.Text.empty() ? "Code " + name : c.Text);
        try {
            check.Compile({name + "=" + items});
        } catch (const ECode &e) {
            Note(c.Line, c.Element + " is not carried: " + Reason(e.what()));
            continue;
        }
        if (name.size() + 1 > keyBudget) {
            Note(c.Line, c.Element + " is not carried: the codes before it fill a profile section");
            continue;
        }
        keyBudget -= name.size() + 1;
        taken[c.Number] = c.Element + " (line " + std::to_string(c.Line) + ")";
        entries.emplace_back(name, items);
    }
    return entries;
}

// Puts the profile together once all elements have been added. The ALDL section is there in any
// case; the others appear only if they have entries.
TImported TBuilder::Finish()
{
    TImported out;
    IniEntries aldl{{"MessageID", Hex2(MessageId.value_or(0xF4))},
                    {"BaseLength", Hex2(BaseLength.value_or(0x56))},
                    {"Wait", "10"},
                    {"PktSize", "12"}};
    // The command goes out only if some request was carried and so settled the message ID.
    if (CommandFrame && MessageId) {
        // Works on a copy, so the stored frame stays without its checksum.
        TFrame f = *CommandFrame;
        f.push_back(Checksum(f));
        std::string text;
        for (uint8_t b : f)
            text += (text.empty() ? "" : ",") + Hex2(b);
        aldl.emplace_back("Command", text);
    }
    out.Profile.Sections.emplace_back("ALDL", std::move(aldl));
    IniEntries about;
    if (!CleanName(Source).empty())
        about.emplace_back("Source", CleanName(Source));
    if (!CleanName(TitleText).empty())
        about.emplace_back("Title", CleanName(TitleText));
    if (BaudRate)
        about.emplace_back("Baud", std::to_string(*BaudRate));
    if (!about.empty())
        out.Profile.Sections.emplace_back("DEFINITION", std::move(about));
    // The section builders run here and add notes of their own, so this has to come before the
    // notes are sorted and copied out.
    const std::pair<const char *, IniEntries> sections[] = {{LengthsSection, LengthEntries()},
                                                            {"MACROS", MacroEntries()},
                                                            {ValuesSection, ValueEntries()},
                                                            {CodesSection, CodeEntries()}};
    for (const auto &[name, entries] : sections)
        if (!entries.empty())
            out.Profile.Sections.emplace_back(name, entries);

    // Skipped kinds become ordinary notes at the line of their first case, with the count added
    // only when there is more than one.
    for (const TSkip &s : Skips)
        Notes.push_back({s.Line, "not carried: " + s.Kind +
                                     (s.Count > 1 ? " (" + std::to_string(s.Count) + " elements)" : "") + ": " +
                                     s.Why});
    // A stable sort keeps notes on the same line in the order they were made.
    std::stable_sort(Notes.begin(), Notes.end(), [](const TNote &a, const TNote &b) { return a.Line < b.Line; });
    for (const TNote &n : Notes) {
        std::string text = n.Line > 0 ? "line " + std::to_string(n.Line) + ": " + n.Text : n.Text;
        // Compared after the line number is added, so equal texts from different lines both stay.
        if (std::find(out.Notes.begin(), out.Notes.end(), text) == out.Notes.end())
            out.Notes.push_back(std::move(text));
    }
    return out;
}

// ---- helpers ----------------------------------------------------------------

std::string CleanName(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // An equals sign would end the key in a profile line, so it counts as a blank here. Runs
        // of blanks shrink to one and leading ones are never added: " [A=B " becomes "[A B " and,
        // after the trimming below, "A B".
        const bool blank = static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '=' || c == ' ';
        if (blank) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    // At the start of a line ";" opens a comment and "[" a section, so neither may begin a name.
    // The result can be empty, which callers must handle.
    while (!out.empty() && (out.front() == ';' || out.front() == '[' || out.front() == ' '))
        out.erase(out.begin());
    return out;
}

std::string CleanText(std::string_view text)
{
    std::string out;
    // Unlike CleanName this keeps equals signs and runs of blanks within the text; it only swaps
    // control characters for blanks, so the text stays on one line, and trims the ends.
    for (char c : text)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string QuoteItem(std::string_view text)
{
    // Commas separate the items of an entry, so a text with a comma, quote or blank has to be
    // quoted. Empty text is quoted as well, and quotes inside are doubled: a"b becomes "a""b".
    const bool plain = !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return c == ',' || c == '"' || (static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32);
    });
    if (plain)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::optional<std::vector<uint8_t>> ReadHexBytes(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (IsBlank(text[i]) || text[i] == ','))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsBlank(text[i]) && text[i] != ',')
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    if (tokens.empty())
        return std::nullopt;
    std::vector<uint8_t> bytes;
    // A single token is read as packed pairs, so "F45601" gives three bytes. Several tokens stand
    // for one byte each and may have one digit: "F4 56 1" gives F4, 56 and 01.
    const bool packed = tokens.size() == 1;
    for (std::string_view t : tokens) {
        if (t.starts_with("0x") || t.starts_with("0X"))
            t.remove_prefix(2);
        else if (t.starts_with("$"))
            t.remove_prefix(1);
        // A lone token with an odd number of digits is refused, since its pairs would be
        // ambiguous. One bad token makes the whole text fail; no partial result is returned.
        if (t.empty() || (packed ? t.size() % 2 != 0 : t.size() > 2))
            return std::nullopt;
        if (!packed && t.size() == 1) {
            const int d = HexDigit(t[0]);
            if (d < 0)
                return std::nullopt;
            bytes.push_back(static_cast<uint8_t>(d));
            continue;
        }
        for (std::size_t k = 0; k + 1 < t.size(); k += 2) {
            const int hi = HexDigit(t[k]), lo = HexDigit(t[k + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
    }
    return bytes;
}

std::optional<long long> ReadInteger(std::string_view text, bool hex)
{
    text = TrimBlanks(text);
    bool negative = false;
    // The sign stands before the prefix, so "-$10" reads as -16.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int radix = hex ? 16 : 10;
    // A prefix wins over the caller's hex flag; without one the flag decides.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.starts_with("$")) {
        radix = 16;
        text.remove_prefix(1);
    }
    // Twelve hex digits need 48 bits at most, so neither the value nor its negation can overflow.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, radix);
    // All of the text must be used up: "12a" fails as a decimal instead of giving 12.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -v : v;
}

std::optional<double> ReadReal(std::string_view text)
{
    text = TrimBlanks(text);
    // from_chars takes a minus sign but not a plus, so the plus is removed first.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also accepts "inf" and "nan", which could not be used in a formula, so the result
    // must be finite.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<bool> ReadFlag(std::string_view text)
{
    text = TrimBlanks(text);
    if (SameText(text, "1") || SameText(text, "-1") || SameText(text, "true") || SameText(text, "yes"))
        return true;
    if (SameText(text, "0") || SameText(text, "false") || SameText(text, "no"))
        return false;
    // Neither yes nor no, empty text included, gives no value, so the caller can choose its own
    // default.
    return std::nullopt;
}

std::string RealText(double v)
{
    // Catches negative zero as well, which would otherwise come out as "-0".
    if (v == 0)
        return "0";
    char buf[64];
    // Gives the shortest text that reads back as the same double, with a point whatever the
    // locale. That takes far fewer than 64 characters, so the result code needs no test.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string Utf8Text(std::string_view bytes, bool &fromWindows1252)
{
    fromWindows1252 = false;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::string(bytes.substr(3));
    const bool le = bytes.starts_with("\xFF\xFE"), be = bytes.starts_with("\xFE\xFF");
    if (le || be) {
        std::string out;
        // Starts after the two-byte mark; an odd byte at the end is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto unit = [&](std::size_t at) {
                const auto a = static_cast<uint8_t>(bytes[at]), b = static_cast<uint8_t>(bytes[at + 1]);
                return static_cast<uint32_t>(le ? a | b << 8 : a << 8 | b);
            };
            uint32_t c = unit(i);
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
                const uint32_t low = unit(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // A pair of surrogates makes one character: D83D and DE00 give 0x10000 +
                    // 0xF400 + 0x200 = 0x1F600. The extra step over the second unit keeps it from
                    // being read again.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // A surrogate without its partner is no character, so the replacement character stands
            // in for it.
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
            AppendUtf8(out, c);
        }
        return out;
    }
    // Valid UTF-8 as it is; anything else read as the Windows code page.
    bool valid = true;
    for (std::size_t i = 0; i < bytes.size() && valid;) {
        const auto c = static_cast<uint8_t>(bytes[i]);
        // The lead byte tells the length of the sequence; 0 marks a byte that can't start one.
        const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // Also refuses a sequence cut off by the end of the text, which keeps the loop below
        // within bounds, and the lead bytes C0 and C1, which could only encode ASCII the long way.
        if (n == 0 || i + n > bytes.size() || (n == 2 && c < 0xC2))
            valid = false;
        for (std::size_t k = 1; valid && k < n; ++k)
            valid = (static_cast<uint8_t>(bytes[i + k]) & 0xC0) == 0x80;
        i += n == 0 ? 1 : n;
    }
    if (valid)
        return std::string(bytes);
    fromWindows1252 = true;
    // Indexed by byte minus 0x80: byte 0x92 takes entry 18, 0x2019. Bytes outside 0x80 to 0x9F
    // have the same number in Unicode and need no table.
    static const uint16_t High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    for (char ch : bytes) {
        const auto c = static_cast<uint8_t>(ch);
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? High[c - 0x80] : c);
    }
    return out;
}

uint8_t Checksum(const TFrame &frame)
{
    unsigned sum = 0;
    for (uint8_t b : frame)
        sum += b;
    // Chosen so that frame and checksum add up to 0 modulo 256. F4 56 01 sums to 0x14B, so the
    // result is 0x100 - 0x4B = 0xB5. The outer mask turns 256 into 0 when the sum is already even
    // with 256.
    return static_cast<uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

std::string ReplaceNames(std::string_view formula, const std::map<std::string, std::string> &names)
{
    const auto isStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out;
    std::size_t i = 0;
    while (i < formula.size()) {
        const char c = formula[i];
        if (isDigit(c) || (c == '.' && i + 1 < formula.size() && isDigit(formula[i + 1]))) {
            // A number, its exponent and all ("1e5" holds no name "e5").
            const std::size_t start = i;
            while (i < formula.size() && (isDigit(formula[i]) || formula[i] == '.'))
                ++i;
            // The "e" belongs to the number only if a digit follows, with or without a sign;
            // otherwise it is left to be read as a name.
            if (i < formula.size() && (formula[i] == 'e' || formula[i] == 'E')) {
                std::size_t k = i + 1;
                if (k < formula.size() && (formula[k] == '+' || formula[k] == '-'))
                    ++k;
                if (k < formula.size() && isDigit(formula[k])) {
                    i = k;
                    while (i < formula.size() && isDigit(formula[i]))
                        ++i;
                }
            }
            out.append(formula.substr(start, i - start));
        } else if (isStart(c)) {
            const std::size_t start = i;
            while (i < formula.size() && (isStart(formula[i]) || isDigit(formula[i])))
                ++i;
            const std::string name(formula.substr(start, i - start));
            // Only whole names match, letter case included, and the replacement is not scanned
            // again, so two names can be swapped. With A standing for "(X*2)", "A+AB" becomes
            // "(X*2)+AB"; the brackets have to come with the replacement.
            const auto it = names.find(name);
            out += it == names.end() ? name : it->second;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// A number in a formula; a negative one in brackets, so that it never
// follows another operator.
std::string Num(double v)
{
    const std::string t = RealText(v);
    return v < 0 ? "(" + t + ")" : t;
}

std::optional<std::string> TableFormula(const std::string &inner, std::vector<std::pair<double, double>> rows)
{
    // Stable, so that of rows with the same input the one given first is still first when the
    // duplicates are removed.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Of rows with one input the first counts.
    rows.erase(std::unique(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
               rows.end());
    if (rows.size() < 2)
        return std::nullopt;
    // Anything but plain X is bracketed, because it is placed next to comparisons and a minus
    // sign.
    const std::string x = inner == "X" ? inner : "(" + inner + ")";
    // Builds a chain of conditions: straight lines between the rows, and the end rows' outputs
    // held outside them. Rows (0,10) and (10,30) give "X<=0?10:X<=10?10+(X-0)*2:30", so X = 5
    // yields 20 and X = 50 yields 30.
    std::string f = x + "<=" + Num(rows[0].first) + "?" + Num(rows[0].second) + ":";
    for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
        const auto [i0, o0] = rows[k];
        const auto [i1, o1] = rows[k + 1];
        // The inputs differ, since duplicates are gone, so this doesn't divide by zero; the
        // quotient may still overflow, and then there is no formula.
        const double slope = (o1 - o0) / (i1 - i0);
        if (!std::isfinite(slope))
            return std::nullopt;
        f += x + "<=" + Num(i1) + "?" + Num(o0) + "+(" + x + "-" + Num(i0) + ")*" + Num(slope) + ":";
    }
    return f + Num(rows.back().second);
}

std::string SignedX(int bits)
{
    // Reads the raw value as two's complement: 255 in 8 bits becomes -1, and 65535 in 16 bits does
    // too. A bit count other than 16 is treated as 8.
    return bits == 16 ? "(X>32767?X-65536:X)" : "(X>127?X-256:X)";
}

std::optional<std::pair<int, std::string>> CodeTitle(std::string_view title)
{
    title = TrimBlanks(title);
    std::size_t digits = 0;
    while (digits < title.size() && title[digits] >= '0' && title[digits] <= '9')
        ++digits;
    // The number needs one to four digits with a blank or the end after it, so "13 - Sensor" gives
    // 13 and "Sensor", while "13A" and "12345" are refused. The limit also keeps stoi from
    // overflowing.
    if (digits == 0 || digits > 4 || (digits < title.size() && !IsBlank(title[digits])))
        return std::nullopt;
    const int number = std::stoi(std::string(title.substr(0, digits)));
    std::string_view text = TrimBlanks(title.substr(digits));
    // Strips repeated separators with blanks between them; the text may end up empty, which
    // CodeEntries allows for.
    while (!text.empty() && (text.front() == '-' || text.front() == ':'))
        text = TrimBlanks(text.substr(1));
    return std::make_pair(number, std::string(text));
}

} // namespace definition
