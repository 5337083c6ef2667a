// The .ads reader: the older text definitions of the common Windows logging
// tool, blocks in braces of "key =value;" lines, read into a profile by
// TBuilder.  A header (its title, baud rate and requests), then items (one
// value each) and lookup tables.
#include "Definition.h"
#include "DefinitionBuild.h"

#include <algorithm>
#include <map>
#include <span>

using namespace definition;

namespace {

// One "key =value;" with blanks and the outer quotes taken off the value. Line is kept for the
// notes.
struct TStatement {
    std::string Key, Value;
    int Line = 0;
};

// What stands directly between one pair of braces; the statements of a nested pair go to a block
// of their own. Line is where the brace opens, and 0 for the text outside any. The find methods
// return pointers into Statements, so a block must not change or move while one is in use.
struct TBlock {
    int Line = 0;
    std::vector<TStatement> Statements;

    const TStatement *Find(std::string_view key) const
    {
        for (const TStatement &s : Statements)
            if (SameText(s.Key, key))
                return &s;
        return nullptr;
    }
    // The first statement whose key holds one of `words` (letter case ignored).
    const TStatement *FindLike(std::initializer_list<std::string_view> words, std::string_view prefix = {}) const
    {
        // The order of the statements decides, not that of the words: the first key that holds any
        // of them wins. A word matches anywhere in the key, while the prefix, when given, has to
        // open it.
        for (const TStatement &s : Statements) {
            const std::string key = UpperCase(s.Key);
            if (!prefix.empty() && !key.starts_with(UpperCase(prefix)))
                continue;
            for (std::string_view w : words)
                if (key.find(UpperCase(w)) != std::string::npos)
                    return &s;
        }
        return nullptr;
    }
};

const char *const CommandKeys[] = {"rgbtCommand",        "iTotalBytesInCommand",   "bChecksumCommand",
                                   "iNumBytesInPayload", "iNumBytesBeforePayload", "bMonitor"};
// One of these keys, or a btByteNumber, is what makes a text count as a definition at all.
const char *const HeaderKeys[] = {"strDefTitle", "iBaud", "btNumDumpRequests"};

bool IsOneOf(std::string_view key, std::span<const char *const> keys)
{
    return std::any_of(keys.begin(), keys.end(), [&](const char *k) { return SameText(k, key); });
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool IsKeyChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// Where the statement at the start of `text` ends: at a ";" that the end of
// the line, a "}" or another "key =" follows (a title may hold a ";").
std::size_t StatementEnd(std::string_view text)
{
    // In strDefTitle ="A; B"; iBaud =8192; the first ";" is followed by B and a quote, not by a
    // key and "=", so the search goes on. The second is followed by "iBaud =" and ends the
    // statement. With no fitting ";" the statement takes the whole rest of the line.
    for (std::size_t p = text.find(';'); p != std::string_view::npos; p = text.find(';', p + 1)) {
        const std::string_view rest = Trim(text.substr(p + 1));
        std::size_t k = 0;
        while (k < rest.size() && IsKeyChar(rest[k]))
            ++k;
        const std::string_view after = Trim(rest.substr(k));
        if (rest.empty() || rest.front() == '}' || (k > 0 && after.starts_with("=")))
            return p;
    }
    return text.size();
}

// The blocks in the order they open; statements outside any brace form one
// of their own.
std::vector<TBlock> ReadBlocks(std::string_view text)
{
    std::vector<TBlock> blocks(1);
    // A stack of the blocks now open, as indexes because pointers would not survive blocks
    // growing. Index 0, the text outside braces, stays at the bottom.
    std::vector<std::size_t> open{0};
    int lineNo = 0;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = Trim(text.substr(at, end - at));
        at = end + 1;
        ++lineNo;
        // A comment line is emptied rather than skipped before the count, so line numbers in the
        // notes stay those of the file.
        if (line.starts_with("//") || line.starts_with("#"))
            line = {};
        // One line may hold several braces and statements. Each round takes one of them off the
        // front until nothing is left.
        while (!line.empty()) {
            if (line.front() == '{') {
                blocks.push_back({lineNo, {}});
                open.push_back(blocks.size() - 1);
                line = Trim(line.substr(1));
                continue;
            }
            if (line.front() == '}') {
                // A "}" too many is passed over, which keeps open from running empty and
                // open.back() below valid.
                if (open.size() > 1)
                    open.pop_back();
                line = Trim(line.substr(1));
                continue;
            }
            const std::size_t stop = StatementEnd(line);
            std::string_view statement = Trim(line.substr(0, stop));
            line = stop < line.size() ? Trim(line.substr(stop + 1)) : std::string_view();
            // A "}" closing the block right after a last statement without its ";".
            if (line.empty() && statement.ends_with("}") && statement.find('=') != std::string_view::npos) {
                // From "dFactor =0.5 }" the statement keeps "dFactor =0.5", and the brace is put
                // back as the rest of the line so that the next round closes the block in the
                // usual way.
                statement = Trim(statement.substr(0, statement.size() - 1));
                line = "}";
            }
            const auto eq = statement.find('=');
            if (eq == std::string_view::npos)
                continue;
            std::string_view value = Trim(statement.substr(eq + 1));
            // Takes off one pair only, and the size test keeps a lone quote from counting as both
            // ends.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            blocks[open.back()].Statements.push_back(
                {std::string(Trim(statement.substr(0, eq))), std::string(value), lineNo});
        }
        if (end == text.size())
            break;
    }
    return blocks;
}

// The keys gathered for one request. They are stored in upper case, and Get looks them up the same
// way, so letter case does not matter.
struct TCommand {
    std::map<std::string, TStatement> Keys;   // by the upper-case key
    int Line = 0;
    const TStatement *Get(std::string_view key) const
    {
        const auto it = Keys.find(UpperCase(key));
        return it == Keys.end() ? nullptr : &it->second;
    }
    // The key's number: `def` without the key, none when it is no number.
    std::optional<long long> Integer(std::string_view key, std::optional<long long> def = std::nullopt) const
    {
        const TStatement *s = Get(key);
        return s ? ReadInteger(s->Value) : def;
    }
    // A missing flag and one that cannot be read both count as not set.
    bool Flag(std::string_view key) const
    {
        const TStatement *s = Get(key);
        return s && ReadFlag(s->Value).value_or(false);
    }
};

// Reads one file per object. Read first cuts the text into Blocks, which stay unchanged
// afterwards, as the other methods hand out pointers into them. Commands has to run before any
// Item, because it finds the monitored request and with it the packet and shift that place every
// item. What cannot be carried becomes a note in B, and the reading goes on.
class TAdsReader {
public:
    explicit TAdsReader(std::string_view name) : B(name) {}

    TImported Read(std::string_view bytes)
    {
        // UTF-16 text has a NUL in every plain letter, so its byte order marks are let past here.
        // The text is tested again once Utf8Text has been over it.
        if (bytes.find('\0') != std::string_view::npos && !bytes.starts_with("\xFF\xFE") &&
            !bytes.starts_with("\xFE\xFF"))
            throw EDefinition("not a text definition: the file holds binary data, or it is no .ads at all");
        bool windows = false;
        const std::string text = Utf8Text(bytes, windows);
        if (text.find('\0') != std::string::npos)
            throw EDefinition("not a text definition: the file holds binary data, or it is no .ads at all");
        if (windows)
            B.Note(0, "the file is not UTF-8: its text is read as Windows-1252");
        Blocks = ReadBlocks(text);
        bool header = false;
        for (const TBlock &b : Blocks)
            for (const TStatement &s : b.Statements)
                header = header || IsOneOf(s.Key, HeaderKeys) || SameText(s.Key, "btByteNumber");
        if (!header)
            throw EDefinition("no header (strDefTitle, iBaud, btNumDumpRequests) and no items: not an .ads definition");
        Header();
        Commands();
        // Runs after all blocks are known, so an item may refer to a table further down the file.
        // A block with a btByteNumber is an item whatever else it holds; empty blocks are passed
        // over without a note.
        for (const TBlock &b : Blocks) {
            if (b.Find("btByteNumber"))
                Item(b);
            else if (!IsTable(b) && !b.Statements.empty() && !IsHeaderOrCommands(b))
                B.Note(b.Line, "the block in braces here is skipped: it is no header, item or lookup table");
        }
        return B.Finish();
    }

private:
    TBuilder B;
    std::vector<TBlock> Blocks;
    // The packet the items are read from, that of the first monitored request. While it is none,
    // each item is refused with a note.
    std::optional<int> MonitorPacket;
    // What iNumBytesBeforePayload says beyond 3, added to the offset of each item: 3 shifts
    // nothing, 4 moves every item one byte on, 2 one byte back.
    int MonitorShift = 0;

    // Known by its keys alone: one that holds "input" and one that holds "output". The
    // btByteNumber test keeps out an item that happens to have both.
    static bool IsTable(const TBlock &b)
    {
        return !b.Find("btByteNumber") && b.FindLike({"input"}) && b.FindLike({"output"});
    }

    static bool IsHeaderOrCommands(const TBlock &b)
    {
        return std::any_of(b.Statements.begin(), b.Statements.end(), [](const TStatement &s) {
            return IsOneOf(s.Key, HeaderKeys) || IsOneOf(s.Key, CommandKeys);
        });
    }

    // Searches the blocks in the order they open and takes the first hit, so a header key is found
    // in whatever block it stands.
    const TStatement *Global(std::string_view key) const
    {
        for (const TBlock &b : Blocks)
            if (const TStatement *s = b.Find(key))
                return s;
        return nullptr;
    }

    void Header()
    {
        if (const TStatement *t = Global("strDefTitle"))
            B.Title(t->Value);
        // A rate that is no number or out of range is passed over without a note. The upper bound
        // also makes the cast to int exact.
        if (const TStatement *b = Global("iBaud"))
            if (const auto baud = ReadInteger(b->Value); baud && *baud > 0 && *baud < 10000000)
                B.Baud(b->Line, static_cast<int>(*baud));
    }

    // The requests: a new one begins at a key the one before already has.
    void Commands()
    {
        std::vector<TCommand> commands;
        for (const TBlock &b : Blocks)
            for (const TStatement &s : b.Statements) {
                if (!IsOneOf(s.Key, CommandKeys))
                    continue;
                // Braces play no part in the grouping. With the keys rgbtCommand, bMonitor,
                // rgbtCommand the second request opens at the third key, since the first already
                // has an rgbtCommand. The keys of one request therefore have to stand together in
                // the file.
                if (commands.empty() || commands.back().Get(s.Key))
                    commands.push_back({{}, s.Line});
                commands.back().Keys.emplace(UpperCase(s.Key), s);
            }
        if (const TStatement *n = Global("btNumDumpRequests")) {
            const auto count = ReadInteger(n->Value);
            // A wrong count is only noted: what the file holds decides.
            if (!count || *count != static_cast<long long>(commands.size()))
                B.Note(n->Line, "btNumDumpRequests says " + CleanName(n->Value) + " requests, and the file holds " +
                                    std::to_string(commands.size()) + ": those are read");
        }
        std::vector<std::string> connect, monitor;
        int number = 0;
        for (const TCommand &c : commands) {
            // Counted before anything can be left out, so Request_3 is the file's third request
            // even when the second is not carried.
            ++number;
            const std::string element = "request " + std::to_string(number);
            const std::optional<TFrame> frame = Frame(c, element);
            if (!frame)
                continue;
            const std::optional<std::string> item = B.Request(c.Line, element, *frame);
            if (!item)
                continue;
            const long long payload = c.Integer("iNumBytesInPayload").value_or(0);
            // The 3 is given twice: once for a missing key and once for a value that is no number.
            // Clamping comes before the subtraction, so the shift lies between -3 and 252. With 4
            // bytes before a payload of 60 the shift is 1, and the packet gets a length of 61.
            const int shift = static_cast<int>(std::clamp<long long>(c.Integer("iNumBytesBeforePayload", 3).value_or(3), 0, 255)) - 3;
            std::optional<int> packet;
            if (payload > 0 && payload < 512)
                packet = B.Packet(c.Line, element, *frame, static_cast<int>(payload) + shift);
            const bool isMonitor = c.Flag("bMonitor");
            if (isMonitor) {
                // Only the first monitored request sets where items are read, as the file's items
                // do not say which request they belong to. If no packet came of a stated payload,
                // one is asked for without a length, so that the items still have a packet to
                // refer to.
                if (monitor.empty()) {
                    B.Command(*frame);
                    MonitorPacket = packet ? packet : B.Packet(c.Line, element, *frame, std::nullopt);
                    MonitorShift = shift;
                } else {
                    B.Note(c.Line, element + " is monitored too: the items are read from the first monitored "
                                             "request's reply");
                }
                monitor.push_back(*item);
            } else {
                connect.push_back(*item);
            }
            B.Macro(c.Line, element, "Request_" + std::to_string(number), {*item});
        }
        if (monitor.empty()) {
            B.Note(0, "no request has bMonitor set: there is no Data_Stream macro, and items are not read");
            return;
        }
        // The requests that are not monitored go first, even if they stand after a monitored one
        // in the file. A single monitored request carries the ":*" itself; several are listed
        // plainly, with one "*" item after them.
        std::vector<std::string> items = connect;
        if (monitor.size() == 1) {
            items.push_back(monitor[0] + ":*");
        } else {
            items.insert(items.end(), monitor.begin(), monitor.end());
            items.push_back("*");
        }
        B.Macro(0, "the monitored requests", "Data_Stream", items);
    }

    // Gives the request's bytes without a checksum, or none after noting why. A total smaller than
    // the array cuts it: with a total of 5, an array of 12 bytes keeps its first 5.
    std::optional<TFrame> Frame(const TCommand &c, const std::string &element)
    {
        const TStatement *bytesAt = c.Get("rgbtCommand");
        const auto bytes = bytesAt ? ReadHexBytes(bytesAt->Value) : std::nullopt;
        if (!bytes) {
            B.Note(c.Line, element + " is not carried: its rgbtCommand is not a list of hex bytes");
            return std::nullopt;
        }
        TFrame frame = *bytes;
        const long long total = c.Integer("iTotalBytesInCommand").value_or(0);
        if (total > 0 && static_cast<std::size_t>(total) < frame.size())
            frame.resize(static_cast<std::size_t>(total));   // the rest is the array's padding
        const bool computed = c.Flag("bChecksumCommand");
        // Where the total is stated, the checksum's place is in it; else a
        // computed checksum may still be written, and then makes the sum 0.
        const bool holdsSum =
            total > 0 ? frame.size() == static_cast<std::size_t>(total) : !computed || Checksum(frame) == 0;
        // With a total of 6 and 6 bytes given, the sixth is the checksum's place and is dropped.
        // With 5 given there is nothing to drop, and the bytes stay whole. The dropped byte has to
        // be right only when bChecksumCommand is not set; otherwise its content does not matter.
        // With neither total nor flag the last byte is taken for the checksum and has to fit.
        if (holdsSum) {
            if (!computed && (frame.size() < 2 || Checksum(frame) != 0)) {
                B.Note(c.Line, element + " is not carried: the last byte of its rgbtCommand is not its checksum"
                                         " (and bChecksumCommand is not set)");
                return std::nullopt;
            }
            frame.pop_back();   // computed again when it is sent
        }
        return frame;
    }

    // Has two kinds of null: with `why` left empty the item uses no table, and with `why` filled
    // it names one that cannot be found. Item carries on after the first and refuses the item
    // after the second.
    const TBlock *Table(const TBlock &item, std::string &why) const
    {
        const TStatement *ref = item.FindLike({"table", "lookup"});
        if (!ref)
            return nullptr;
        std::vector<const TBlock *> tables;
        for (const TBlock &b : Blocks)
            if (IsTable(b))
                tables.push_back(&b);
        // Names are tried before numbers, so a table titled "2" is found by its title and not
        // taken for an index.
        for (const TBlock *t : tables) {
            const TStatement *name = t->FindLike({"name", "title"}, "str");
            if (name && SameText(name->Value, ref->Value))
                return t;
        }
        // Counts from 0 and over the tables only: "1" is the second table, however many items
        // stand between.
        if (const auto index = ReadInteger(ref->Value); index && *index >= 0 &&
                                                          static_cast<std::size_t>(*index) < tables.size())
            return tables[static_cast<std::size_t>(*index)];
        if (const auto index = ReadInteger(ref->Value); index && *index < 0)
            return nullptr;   // "none"
        why = "its " + CleanName(ref->Key) + " \"" + CleanName(ref->Value) + "\" names no lookup table of the file";
        return nullptr;
    }

    static std::vector<double> Numbers(const TBlock &t, std::string_view word, bool &ok)
    {
        std::vector<double> out;
        // Gathers the numbers of every key that holds the word, so one statement "0, 10, 20" and
        // three statements of one number each give the same list. `ok` is only ever lowered, which
        // lets the caller use one flag for both columns.
        for (const TStatement &s : t.Statements) {
            if (UpperCase(s.Key).find(UpperCase(word)) == std::string::npos)
                continue;
            std::string text = s.Value;
            std::replace(text.begin(), text.end(), ',', ' ');
            std::size_t at = 0;
            while (at < text.size()) {
                const std::size_t start = text.find_first_not_of(" \t", at);
                if (start == std::string::npos)
                    break;
                std::size_t end = text.find_first_of(" \t", start);
                if (end == std::string::npos)
                    end = text.size();
                const auto v = ReadReal(std::string_view(text).substr(start, end - start));
                if (!v)
                    ok = false;
                else
                    out.push_back(*v);
                at = end;
            }
        }
        return out;
    }

    void Item(const TBlock &b)
    {
        const TStatement *nameAt = b.FindLike({"name", "title", "desc", "label"}, "str");
        // Without a key that sounds like a name, the first text key that is not a unit serves. If
        // there is none either, the title stays empty.
        if (!nameAt)
            for (const TStatement &s : b.Statements)
                if (UpperCase(s.Key).starts_with("STR") && UpperCase(s.Key).find("UNIT") == std::string::npos) {
                    nameAt = &s;
                    break;
                }
        const std::string title = nameAt ? nameAt->Value : std::string();
        const TStatement *unitAt = b.FindLike({"unit"});
        const std::string element = "item" + (title.empty() ? std::string() : " \"" + CleanName(title) + "\"");
        // Each use returns from Item at once, so a refused item leaves its note and no half-made
        // value.
        const auto fail = [&](const std::string &why) { B.Note(b.Line, element + " is not carried: " + why); };
        if (!MonitorPacket)
            return fail("no request is monitored");
        // Not null: Read calls Item only for blocks that have this key.
        const TStatement *wordAt = b.Find("btByteNumber");
        const auto word = ReadInteger(wordAt->Value);
        if (!word || *word < 1 || *word > 256)
            return fail("its btByteNumber " + CleanName(wordAt->Value) + " is no word of a packet (from 1)");
        const TStatement *sizeAt = b.Find("dwItemSizeBits");
        // A missing size means 8 bits. One that is no number gives none, which matches neither 1,
        // 16 nor 8 and so ends in the refusal below.
        const auto bits = sizeAt ? ReadInteger(sizeAt->Value) : std::optional<long long>(8);
        TPlace place;
        place.Packet = *MonitorPacket;
        // Words count from 1 and offsets from 0: word 20 with no shift is offset 19, and with a
        // shift of 1 it is 20.
        place.Offset = static_cast<int>(*word) - 1 + MonitorShift;
        if (bits == 1) {
            const TStatement *bitAt = b.Find("btBitNumber");
            const auto bit = bitAt ? ReadInteger(bitAt->Value) : std::nullopt;
            if (!bit || *bit < 0 || *bit > 7)
                return fail("it is one bit, and its btBitNumber is not 0 to 7");
            place.Kind = TValueKind::Bit;
            place.Bit = static_cast<int>(*bit);
        } else if (bits == 16) {
            place.Kind = TValueKind::Word;   // high byte first, as GM sends words
            place.LowOffset = place.Offset + 1;
        } else if (bits != 8) {
            return fail("it is " + (sizeAt ? CleanName(sizeAt->Value) : std::string()) +
                        " bits wide: Brivano reads bits and values of 8 and 16 bits");
        }
        // Built up as text from the inside out: the sign first, then the factor, the offset and
        // last the table. A factor of 0.5 with an offset of -40 gives "X*0.5-40".
        std::string formula = "X";
        const TStatement *factorAt = b.Find("dFactor");
        const TStatement *offsetAt = b.Find("dOffset");
        // A missing key gets the value that adds nothing to the formula. The branches below are
        // then skipped, so factorAt and offsetAt are not used while null.
        const auto factor = factorAt ? ReadReal(factorAt->Value) : std::optional<double>(1);
        const auto offset = offsetAt ? ReadReal(offsetAt->Value) : std::optional<double>(0);
        if (!factor || !offset)
            return fail("its dFactor or dOffset is not a number");
        // Has to come before the factor and offset, as it replaces the formula instead of adding
        // to it. A single bit has no sign.
        if (const TStatement *s = b.FindLike({"signed"}); s && ReadFlag(s->Value).value_or(false) &&
                                                          place.Kind != TValueKind::Bit)
            formula = SignedX(place.Kind == TValueKind::Word ? 16 : 8);
        // The numbers as written, so the formula reads as the file does.
        if (*factor != 1) {
            std::string f(Trim(factorAt->Value));
            if (f.starts_with("+"))
                f.erase(0, 1);
            // Brackets keep "*" and "-" apart: -0.5 gives "X*(-0.5)".
            formula += "*" + (*factor < 0 ? "(" + f + ")" : f);
        }
        if (*offset != 0) {
            std::string o(Trim(offsetAt->Value));
            if (o.starts_with("+"))
                o.erase(0, 1);
            // The minus sign of a negative offset serves as the operator, so only the others need
            // a "+".
            formula += *offset < 0 ? o : "+" + o;
        }
        std::string why;
        if (const TBlock *t = Table(b, why)) {
            bool ok = true;
            const std::vector<double> in = Numbers(*t, "input", ok), out = Numbers(*t, "output", ok);
            std::vector<std::pair<double, double>> rows;
            // Stops at the shorter column to stay inside both. Columns of unequal length are
            // refused just below, so such rows are not used.
            for (std::size_t k = 0; k < std::min(in.size(), out.size()); ++k)
                rows.emplace_back(in[k], out[k]);
            const auto f = ok && in.size() == out.size() ? TableFormula(formula, rows) : std::nullopt;
            if (!f)
                return fail("its lookup table (line " + std::to_string(t->Line) +
                            ") is not as many inputs as outputs, two or more, all numbers");
            // The table is applied to the scaled value, not to the raw one: factor and offset are
            // already in the formula handed over.
            formula = *f;
        } else if (!why.empty()) {
            return fail(why);
        }
        // A bit titled like a trouble code becomes a code, but only with the plain formula. A
        // factor, offset or table would be lost in a code, which knows only set or not, so such a
        // bit stays a value.
        if (place.Kind == TValueKind::Bit && formula == "X")
            if (const auto code = CodeTitle(title)) {
                B.Code(b.Line, element, code->first, place, code->second);
                return;
            }
        B.Value(b.Line, element, title, "Item " + std::to_string(*word), TExpr{place, formula},
                unitAt ? unitAt->Value : std::string());
    }
};

} // namespace

TImported ImportAds(std::string_view bytes, std::string_view name) { return TAdsReader(name).Read(bytes); }
