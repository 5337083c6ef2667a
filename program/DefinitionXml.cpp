/*
 * Turns XML text into a tree of TXmlNode by recursive descent, in one forward pass. ParseXml gives
 * the text to a TParser, whose Document collects the top elements, while Element reads one element
 * and calls itself for those inside it. The reading steps share one cursor, Pos, and each leaves
 * it just past what it has read. Malformed input ends the whole parse with an EXml carrying a
 * line, so a caller gets the full list or nothing. The lookups at the end search a finished node
 * and ignore letter case.
 */
#include "DefinitionXml.h"

#include "Common.h"

#include <cstdint>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The cast matters: where char is signed, a UTF-8 byte from 0x80 up would be negative and end the
// name. Beyond these stops a name's characters are not checked.
bool IsNameEnd(char c)
{
    return static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '>' || c == '=' || c == '<' || c == '?' ||
           c == '"' || c == '\'';
}

// The result is a view into `s`, so it must be copied before the text behind it changes.
std::string_view TrimSpace(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

// The first byte's high bits tell how many bytes follow, and each of those carries six bits. 0xE9
// becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). The range is not tested here: Decode rejects
// zero, surrogates and values above 0x10FFFF before it calls.
void AppendUtf8(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// Holds only a view, so the text must outlive the parser.
class TParser {
public:
    explicit TParser(std::string_view text) : Text(text) {}

    // Each round starts at Pos between top elements. An empty or blank text gives an empty list,
    // not an error.
    std::vector<TXmlNode> Document()
    {
        std::vector<TXmlNode> top;
        for (;;) {
            SkipSpace();
            if (Pos >= Text.size())
                return top;
            if (Text[Pos] != '<') {
                // Stray text between top elements carries nothing.
                const std::size_t next = Text.find('<', Pos);
                Pos = next == std::string_view::npos ? Text.size() : next;
                continue;
            }
            // Comes before Element, which would read "<!--" as a tag named "!--".
            if (SkipMarkup())
                continue;
            if (At("</"))
                throw EXml(LineAt(Pos), "A closing tag with no element open");
            top.push_back(Element(1));
        }
    }

private:
    std::string_view Text;
    std::size_t Pos = 0;
    std::size_t LinePos = 0;   // the line count is known up to here
    int LineCount = 1;

    // Counts on from the last position asked for, so calls with growing positions cost one pass
    // over the text in total, not one each.
    int LineAt(std::size_t at)
    {
        if (at < LinePos) {   // never needed backwards but kept correct
            LinePos = 0;
            LineCount = 1;
        }
        for (; LinePos < at && LinePos < Text.size(); ++LinePos)
            if (Text[LinePos] == '\n')
                ++LineCount;
        return LineCount;
    }

    // Near the end substr gives a shorter piece, which simply does not match. Pos must not be past
    // the end, or substr throws.
    bool At(std::string_view s) const { return Text.substr(Pos, s.size()) == s; }

    void SkipSpace()
    {
        while (Pos < Text.size() && IsSpace(Text[Pos]))
            ++Pos;
    }

    // Pos moves only on success, so the error names the line where the construct began.
    void SkipPast(std::string_view end, const char *what)
    {
        const std::size_t at = Text.find(end, Pos);
        if (at == std::string_view::npos)
            throw EXml(LineAt(Pos), std::string("The file ends inside ") + what);
        Pos = at + end.size();
    }

    // Comments, processing instructions and a DOCTYPE: true when one was skipped.
    bool SkipMarkup()
    {
        if (At("<!--")) {
            SkipPast("-->", "a comment");
            return true;
        }
        if (At("<?")) {
            SkipPast("?>", "a processing instruction");
            return true;
        }
        if (At("<!DOCTYPE") || At("<!doctype")) {
            // Up to its ">", an internal subset in brackets and all.
            const std::size_t start = Pos;
            // A ">" inside the brackets belongs to a declaration: "<!DOCTYPE a [<!ELEMENT b
            // ANY>]>" ends at its last ">".
            int brackets = 0;
            for (; Pos < Text.size(); ++Pos) {
                const char c = Text[Pos];
                if (c == '[')
                    ++brackets;
                else if (c == ']')
                    --brackets;
                else if (c == '>' && brackets <= 0) {
                    ++Pos;
                    return true;
                }
            }
            throw EXml(LineAt(start), "The file ends inside the DOCTYPE");
        }
        return false;
    }

    std::string Name()
    {
        const std::size_t start = Pos;
        while (Pos < Text.size() && !IsNameEnd(Text[Pos]))
            ++Pos;
        if (Pos == start)
            throw EXml(LineAt(start), "A tag without a name");
        return std::string(Text.substr(start, Pos - start));
    }

    // Text with its references resolved; a "&" that starts none is kept as
    // it is (generators write "A&B" in titles).
    static void Decode(std::string_view raw, std::string &out, int line)
    {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            const std::size_t semi = raw.find(';', i + 1);
            // A semicolon further off is taken as ordinary text. The longest plain reference,
            // "&#x10FFFF;", has its semicolon 9 characters after the "&".
            if (semi == std::string_view::npos || semi - i > 12) {
                out += '&';
                continue;
            }
            const std::string_view ref = raw.substr(i + 1, semi - i - 1);
            if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "amp")
                out += '&';
            else if (ref == "quot")
                out += '"';
            else if (ref == "apos")
                out += '\'';
            else if (ref.size() > 1 && ref[0] == '#') {
                const bool hex = ref[1] == 'x' || ref[1] == 'X';
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                uint32_t c = 0;
                bool ok = !digits.empty();
                for (char d : digits) {
                    int v = d >= '0' && d <= '9' ? d - '0'
                            : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                            : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                          : -1;
                    // Testing `c` before it grows keeps the product within 32 bits: at most
                    // 0x10FFFF * 16 + 15.
                    if (v < 0 || c > 0x10FFFF) {
                        ok = false;
                        break;
                    }
                    c = c * (hex ? 16 : 10) + static_cast<uint32_t>(v);
                }
                // A numeric reference that names no usable character ("&#0;", "&#xD800;", "&#x;")
                // is an error, while an unknown name such as "&foo;" stays in the text.
                if (!ok || c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                    throw EXml(line, "Not a character: &" + std::string(ref) + ";");
                AppendUtf8(out, c);
            } else {
                out += '&';
                continue;
            }
            // The loop's own step then passes the semicolon. The branches that keep the "&" skip
            // this line, so what follows it is copied as text.
            i = semi;
        }
    }

    // Pos must be at the "<" of an opening tag; the callers have ruled out closing tags and
    // markup. Children come back complete, with Pos after their closing tags.
    TXmlNode Element(int depth)
    {
        // Also bounds the recursion, and so the stack. Top elements are depth 1, so 64 levels pass
        // and the 65th throws.
        if (depth > MaxXmlDepth)
            throw EXml(LineAt(Pos), "Elements nested deeper than " + std::to_string(MaxXmlDepth));
        TXmlNode node;
        node.Line = LineAt(Pos);
        ++Pos;   // "<"
        node.Name = Name();
        for (;;) {
            SkipSpace();
            if (Pos >= Text.size())
                throw EXml(node.Line, "The file ends inside the tag <" + node.Name + ">");
            // A self-closed element has neither text nor children. A "/" without ">" falls through
            // to Name, which throws.
            if (At("/>")) {
                Pos += 2;
                return node;
            }
            if (Text[Pos] == '>') {
                ++Pos;
                break;
            }
            const int attrLine = LineAt(Pos);
            std::string key = Name();
            SkipSpace();
            if (Pos >= Text.size() || Text[Pos] != '=')
                throw EXml(attrLine, "The attribute " + key + " of <" + node.Name + "> has no value");
            ++Pos;
            SkipSpace();
            if (Pos >= Text.size() || (Text[Pos] != '"' && Text[Pos] != '\''))
                throw EXml(attrLine, "The value of the attribute " + key + " of <" + node.Name +
                                         "> is not in quotes");
            // Only the same kind of quote ends the value, so the other kind may stand inside it.
            const char quote = Text[Pos++];
            const std::size_t end = Text.find(quote, Pos);
            if (end == std::string_view::npos)
                throw EXml(attrLine, "The quote of the attribute " + key + " of <" + node.Name + "> is not closed");
            std::string value;
            Decode(Text.substr(Pos, end - Pos), value, attrLine);
            Pos = end + 1;
            // A repeated attribute is kept as well; Attr finds the first.
            node.Attrs.emplace_back(std::move(key), std::move(value));
        }
        // Content up to the matching closing tag.
        for (;;) {
            const std::size_t lt = Text.find('<', Pos);
            if (lt == std::string_view::npos)
                throw EXml(node.Line, "The file ends inside <" + node.Name + ">, which is not closed");
            // All pieces of text go into the one Text, so their place among the children is lost:
            // "a<b/>c" leaves "ac".
            Decode(Text.substr(Pos, lt - Pos), node.Text, LineAt(Pos));
            Pos = lt;
            if (At("<![CDATA[")) {
                Pos += 9;
                const std::size_t end = Text.find("]]>", Pos);
                if (end == std::string_view::npos)
                    throw EXml(LineAt(lt), "The file ends inside a CDATA section");
                // Appended without Decode: in a CDATA section "&amp;" stays five characters.
                node.Text.append(Text.substr(Pos, end - Pos));
                Pos = end + 3;
                continue;
            }
            if (SkipMarkup())
                continue;
            if (At("</")) {
                const int closeLine = LineAt(Pos);
                Pos += 2;
                const std::string name = Name();
                SkipSpace();
                if (Pos >= Text.size() || Text[Pos] != '>')
                    throw EXml(closeLine, "The closing tag </" + name + "> is not ended by \">\"");
                ++Pos;
                // Letter case counts here, unlike in the lookups: "</Item>" does not close
                // "<item>".
                if (name != node.Name)
                    throw EXml(closeLine, "</" + name + "> closes <" + node.Name + ">, opened at line " +
                                              std::to_string(node.Line));
                // Trimmed only now that every piece is in, so the indentation around child
                // elements leaves an empty Text.
                node.Text = std::string(TrimSpace(node.Text));
                return node;
            }
            node.Children.push_back(Element(depth + 1));
        }
    }
};

} // namespace

// The pointer leads into this node and lasts only while its Attrs are unchanged.
const std::string *TXmlNode::Attr(std::string_view name) const
{
    for (const auto &[key, value] : Attrs)
        if (SameText(key, name))
            return &value;
    return nullptr;
}

// Looks at direct children only, not deeper.
const TXmlNode *TXmlNode::Child(std::string_view name) const
{
    for (const TXmlNode &c : Children)
        if (SameText(c.Name, name))
            return &c;
    return nullptr;
}

// An attribute that is present but empty still wins over the child, so the result may point to an
// empty string; null means neither exists.
const std::string *TXmlNode::Field(std::string_view name) const
{
    if (const std::string *a = Attr(name))
        return a;
    if (const TXmlNode *c = Child(name))
        return &c->Text;
    return nullptr;
}

// The nodes own their strings, so `text` may go once this returns.
std::vector<TXmlNode> ParseXml(std::string_view text) { return TParser(text).Document(); }
