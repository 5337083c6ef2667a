// Value lines from shared profiles: compiled, then random replies decoded
// and given out as text lines, CSV and live rows.
//
// Input: lines split at LF up to a line "%%": the [VALUES] lines.  The bytes
// after it are replies, each a mode byte, a length byte and that many data
// bytes (fewer at the end of the input); each is decoded as the answer to a
// request that named no message and to one for message 0 to 3 (the length
// byte's low two bits).  Without a "%%" line there are no
// replies.  The first byte of the replies' part also picks the screen widths.
//
// A failed compile must name a line in the compiler's form and keep nothing.
// A compiled set must hold what the lines say and nothing the rules refuse
// (signs in places, open quotes, lines the profile reader would cut, units
// that read as numbers).  Every reply must decode as its definitions say,
// and every output keep one field per value with no control character.

#include "FuzzCheck.h"
#include "FuzzLines.h"
#include "IniFile.h"
#include "ValueOutput.h"
#include "Values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Blanks, a sign, then a whole decimal number (as a unit must not be).
bool DecimalNumber(std::string_view text)
{
    while (!text.empty() && text[0] == ' ')
        text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        text.remove_prefix(1);
    if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.'))
        return false;
    double v;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    return r.ptr == text.data() + text.size();
}

bool HasSign(std::string_view text) { return text.find_first_of("+-") != std::string_view::npos; }

// No C0 control, DEL or C1 (U+0080..U+009F in UTF-8) on a terminal; tabs
// only where `tabs` allows them.
void CheckNoControls(std::string_view text, bool tabs, const char *what)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t' && tabs)
            continue;
        FUZZ_CHECK(c >= 0x20 && c != 0x7F, "%s holds control character %02X", what, c);
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            FUZZ_CHECK(next < 0x80 || next > 0x9F, "%s holds C1 control U+00%02X", what, next);
        }
    }
}

void CheckFailure(const EValue &e, const Lines &lines, const TValues &values)
{
    const std::string what = e.what();
    FUZZ_CHECK(values.Empty(), "a failed compile kept %zu values", values.Size());
    FUZZ_CHECK(what.starts_with("Line "), "message: %s", what.c_str());
    const std::size_t line = std::strtoul(what.c_str() + 5, nullptr, 10);
    FUZZ_CHECK(line < lines.size(), "line %zu of %zu: %s", line, lines.size(), what.c_str());
    FUZZ_CHECK(what.find(" - Value: ") != std::string::npos && what.find("\rError: ") != std::string::npos &&
                   what.ends_with("."),
               "not the compiler's form: %s", what.c_str());
}

// What the rules say of a compiled line.
void CheckDefinition(const std::string &line, const TValueDef &def)
{
    const auto eq = line.find('=');
    FUZZ_CHECK(eq != std::string::npos, "a line without \"=\" compiled: %s", line.c_str());
    FUZZ_CHECK(def.Name == line.substr(0, eq), "name %s of %s", def.Name.c_str(), line.c_str());
    FUZZ_CHECK(def.Name.find_first_not_of(' ') != std::string::npos, "a blank name compiled");
    const std::string_view text = std::string_view(line).substr(eq + 1);
    FUZZ_CHECK(text.size() <= TIniFile::MaxValueLength, "a line of %zu characters compiled", text.size());
    std::size_t open = 0;
    const std::vector<std::string> parts = SplitCommaList(text, &open);
    FUZZ_CHECK(open == std::string_view::npos, "an unclosed quote compiled: %s", line.c_str());
    FUZZ_CHECK(parts.size() >= 2 && parts.size() <= 4, "%zu items compiled", parts.size());
    FUZZ_CHECK(!HasSign(parts[0]), "a signed mode compiled: %s", parts[0].c_str());
    FUZZ_CHECK(def.Mode >= 0 && def.Mode <= 255 && def.Offset >= 0 && def.Offset <= 255, "mode %d offset %d",
               def.Mode, def.Offset);
    switch (def.Kind) {
    case TValueKind::Byte:
        FUZZ_CHECK(!HasSign(parts[1]), "a signed byte compiled: %s", parts[1].c_str());
        break;
    case TValueKind::Bit:
        FUZZ_CHECK(!HasSign(parts[1]), "a signed bit compiled: %s", parts[1].c_str());
        FUZZ_CHECK(def.Bit >= 0 && def.Bit <= 7, "bit %d", def.Bit);
        break;
    case TValueKind::Word: {
        const auto dash = parts[1].find('-', 1);
        FUZZ_CHECK(dash != std::string::npos && !HasSign(parts[1].substr(0, dash)) &&
                       !HasSign(parts[1].substr(dash + 1)),
                   "a signed word compiled: %s", parts[1].c_str());
        FUZZ_CHECK(def.LowOffset >= 0 && def.LowOffset <= 255 && std::abs(def.Offset - def.LowOffset) == 1,
                   "word %d-%d", def.Offset, def.LowOffset);
        break;
    }
    }
    FUZZ_CHECK(def.Formula == (parts.size() > 2 ? parts[2] : std::string()), "formula %s", def.Formula.c_str());
    FUZZ_CHECK(def.Unit == (parts.size() > 3 ? parts[3] : std::string()), "unit %s", def.Unit.c_str());
    FUZZ_CHECK(!DecimalNumber(def.Unit), "a number compiled as a unit: %s", def.Unit.c_str());
}

void CheckDecode(const TValues &values, uint8_t mode, std::optional<uint8_t> message, std::span<const uint8_t> data,
                 const TValueRow &row, const std::vector<bool> &carried, bool matched)
{
    FUZZ_CHECK(row.size() == values.Size() && carried.size() == values.Size(), "row of %zu for %zu values",
               row.size(), values.Size());
    bool any = false;
    for (std::size_t i = 0; i < values.Size(); ++i) {
        const TValueDef &def = values.Defs()[i];
        const std::optional<double> raw = def.Raw(data);
        // A value of one message: only a reply to a request for that message.
        const bool carries = def.Mode == mode && (!def.Message || def.Message == message) && raw.has_value();
        any = any || carries;
        FUZZ_CHECK(carried[i] == carries, "value %zu carried %d, should be %d", i, int(carried[i]), int(carries));
        if (raw) {
            const auto at = [&](int k) { return static_cast<double>(data[static_cast<std::size_t>(k)]); };
            const double want = def.Kind == TValueKind::Byte   ? at(def.Offset)
                                : def.Kind == TValueKind::Word ? at(def.Offset) * 256 + at(def.LowOffset)
                                                               : static_cast<double>((data[def.Offset] >> def.Bit) & 1);
            FUZZ_CHECK(*raw == want, "raw %g, should be %g", *raw, want);
        }
        if (!row[i])
            continue;
        FUZZ_CHECK(carries, "value %zu given for a reply that does not carry it", i);
        FUZZ_CHECK(std::isfinite(*row[i]), "value %zu is %g", i, *row[i]);
        FUZZ_CHECK(*row[i] != 0 || !std::signbit(*row[i]), "value %zu is -0", i);
        if (def.Formula.empty())
            FUZZ_CHECK(*row[i] == *raw, "value %zu without a formula is %g, not %g", i, *row[i], *raw);
    }
    FUZZ_CHECK(matched == any, "matched %d, should be %d", int(matched), int(any));
}

// The outputs of one row: a field per value, nothing a terminal or a
// spreadsheet would act on.
void CheckOutputs(const TValues &values, const TValueRow &row)
{
    const std::string line = ValuesLine(1234, values, row);
    CheckNoControls(line, true, "a text line");
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const auto tab = line.find('\t', from);
        fields.push_back(std::string_view(line).substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos)
            break;
        from = tab + 1;
    }
    FUZZ_CHECK(fields.size() == values.Size() + 1, "%zu fields for %zu values: %s", fields.size(), values.Size(),
               line.c_str());
    for (std::size_t i = 0; i < values.Size(); ++i)
        FUZZ_CHECK(fields[i + 1].empty() == !row[i] &&
                       (!row[i] || fields[i + 1].starts_with(ShownText(values.Defs()[i].Name) + "=")),
                   "field %zu: %s", i + 1, std::string(fields[i + 1]).c_str());

    const std::string csv = CsvRow(1234, row);
    FUZZ_CHECK(csv.ends_with("\r\n") && static_cast<std::size_t>(std::count(csv.begin(), csv.end(), ',')) ==
                                            values.Size(),
               "CSV row: %s", csv.c_str());
}

// The heading read back as CSV: one cell per value, none a formula.
void CheckCsvHeader(const TValues &values)
{
    const std::string head = CsvHeader(values);
    FUZZ_CHECK(head.ends_with("\r\n"), "heading without CR LF");
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i + 2 < head.size() || (quoted && i < head.size()); ++i) {
        const char c = head[i];
        if (quoted) {
            if (c == '"' && i + 1 < head.size() && head[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"' && cell.empty()) {
            quoted = true;
        } else if (c == ',') {
            cells.push_back(std::move(cell));
            cell.clear();
        } else {
            FUZZ_CHECK(c != '"' && c != '\r' && c != '\n', "unquoted %02X in the heading", c);
            cell += c;
        }
    }
    cells.push_back(std::move(cell));
    FUZZ_CHECK(!quoted, "an open quote in the heading");
    FUZZ_CHECK(cells.size() == values.Size() + 1, "%zu heading cells for %zu values", cells.size(), values.Size());
    for (std::size_t i = 1; i < cells.size(); ++i) {
        FUZZ_CHECK(cells[i].empty() || std::string_view("=+-@\t\r").find(cells[i][0]) == std::string_view::npos,
                   "heading cell %zu is a formula: %s", i, cells[i].c_str());
        FUZZ_CHECK(cells[i] == NameWithUnit(values.Defs()[i - 1]) || cells[i] == "'" + NameWithUnit(values.Defs()[i - 1]),
                   "heading cell %zu: %s", i, cells[i].c_str());
    }
}

void CheckWatch(const TValues &values, const std::vector<TValueTrack> &tracks, int columns)
{
    const TWatchLayout layout = WatchLayout(values, columns);
    std::vector<std::string> lines = {WatchHeader(layout)};
    for (std::size_t i = 0; i < values.Size(); ++i)
        lines.push_back(WatchRow(values.Defs()[i], tracks[i], 10, layout));
    for (const std::string &line : lines) {
        CheckNoControls(line, false, "a live row");
        // 20 columns hold the leanest layout: a name, a value and a unit.
        if (columns >= 20)
            FUZZ_CHECK(TextWidth(line) <= static_cast<std::size_t>(columns), "%zu columns of %d: %s",
                       TextWidth(line), columns, line.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto split = input.starts_with("%%\n") ? 0 : input.find("\n%%\n");
    const std::string_view text = split == std::string_view::npos ? input : input.substr(0, split);
    std::string_view replies =
        split == std::string_view::npos ? std::string_view() : input.substr(split + (split == 0 ? 3 : 4));

    const Lines lines = SplitLines(text);
    TValues values;
    try {
        values.Compile(lines);
    } catch (const EValue &e) {
        CheckFailure(e, lines, values);
        return 0;
    }
    FUZZ_CHECK(values.Size() == lines.size(), "%zu values from %zu lines", values.Size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        CheckDefinition(lines[i], values.Defs()[i]);
        for (std::size_t k = 0; k < i; ++k)
            FUZZ_CHECK(!SameText(values.Defs()[k].Name, values.Defs()[i].Name), "name %s twice",
                       values.Defs()[i].Name.c_str());
    }
    CheckCsvHeader(values);

    const int columns = replies.empty() ? 80 : static_cast<unsigned char>(replies[0]) % 160;
    std::vector<TValueTrack> tracks(values.Size());
    TValueRow row;
    std::vector<bool> carried;
    double seconds = 0;
    while (replies.size() >= 2) {
        const auto mode = static_cast<uint8_t>(replies[0]);
        const auto lengthByte = static_cast<unsigned char>(replies[1]);
        const std::size_t length = std::min<std::size_t>(lengthByte, replies.size() - 2);
        const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(replies.data()) + 2, length);
        replies.remove_prefix(2 + length);
        // As the answer to a request that named no message, and to one for
        // message 0 to 3 (the length byte's low bits).
        CheckDecode(values, mode, std::nullopt, bytes, row, carried,
                    values.Decode(mode, std::nullopt, bytes, row, &carried));
        const auto message = static_cast<uint8_t>(lengthByte & 3);
        const bool matched = values.Decode(mode, message, bytes, row, &carried);
        CheckDecode(values, mode, message, bytes, row, carried, matched);
        if (!matched)
            continue;
        CheckOutputs(values, row);
        seconds += 0.1;
        for (std::size_t i = 0; i < values.Size(); ++i)
            if (carried[i])
                tracks[i].Add(seconds, row[i]);
    }
    CheckWatch(values, tracks, columns);
    CheckWatch(values, tracks, 40);
    return 0;
}
