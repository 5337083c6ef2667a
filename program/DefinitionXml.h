#pragma once
// A small XML reader for definition files: elements, attributes, text,
// comments, CDATA, processing instructions and a DOCTYPE skipped.  It keeps
// each element's line for messages and reads more than one element at the
// top, because one generator writes the root self-closed with the items
// after it.  No namespaces, no DTD, no external entities: a definition
// file needs none, and a file from a stranger must not reach out.
//
//   std::vector<TXmlNode> top = ParseXml(text);   // throws EXml with the line
//   const std::string *v = node.Field("packetoffset");   // attribute or child's text

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class EXml : public std::runtime_error {
public:
    EXml(int line, const std::string &reason) : std::runtime_error(reason), Line(line) {}
    int Line;   // from 1
};

struct TXmlNode {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attrs;
    std::vector<TXmlNode> Children;
    std::string Text;   // the character data directly inside, entities resolved
    int Line = 0;       // where the element starts, from 1

    // The attribute `name` (letter case ignored), or null.
    const std::string *Attr(std::string_view name) const;
    // The first child element `name` (letter case ignored), or null.
    const TXmlNode *Child(std::string_view name) const;
    // A field a generator may write either way: the attribute, else the
    // first child element's text (blanks around it dropped).
    const std::string *Field(std::string_view name) const;
};

// The elements at the top of `text` (UTF-8), in order.  Throws EXml for
// what is not well formed (a tag not closed, a closing tag of another
// element, an attribute without a quoted value, nesting deeper than
// MaxXmlDepth), naming the line.
std::vector<TXmlNode> ParseXml(std::string_view text);

inline constexpr int MaxXmlDepth = 64;

// Code point `c` appended to `out` as UTF-8.
void AppendUtf8(std::string &out, uint32_t c);
