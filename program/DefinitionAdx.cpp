// The .adx reader: the XML data-stream definitions of the common Windows
// logging tool, read into a profile by TBuilder.
#include "Definition.h"
#include "DefinitionBuild.h"
#include "DefinitionXml.h"

#include <algorithm>
#include <map>
#include <set>

using namespace definition;

namespace {

// Parses the XML text into a tree of nodes, sorts the known elements into a flat list and hands
// what a profile can hold to the builder, with a note or skip for much of what is left out. The
// passes in Read depend on each other: header defaults and requests come first, then packet
// shapes, then macros, whose order of nodes shows which request each packet answers. Values and
// bit masks come last, because turning their offsets into places needs those packet pairings.
// Problems with one element travel as a text in a `why` argument and end up in a note, while a
// file that is no definition at all throws EDefinition.
const char *const Kinds[] = {"ADXHEADER",  "ADXCSENDCOMMAND", "ADXCLISTENPACKET", "ADXCLISTENSILENCE",
                             "ADXMACRO",   "ADXVALUE",        "ADXBITMASK",       "ADXLOOKUPTABLE",
                             "ADXHISTOGRAM", "ADXLISTVIEW",   "ADXMONITOR",       "ADXDASHBOARD"};

// Why the elements that only show things are skipped.
const std::map<std::string, std::string> Shows = {
    {"ADXHISTOGRAM", "the other tool's tables of one value over two others; Brivano has no such view"},
    {"ADXLISTVIEW", "how the other tool lists values on its screens"},
    {"ADXMONITOR", "how the other tool lays out its monitor screens"},
    {"ADXDASHBOARD", "how the other tool lays out its gauges"},
};

// Macros count themselves on the stack, so eight may be nested in one another. Values count from
// depth 0 and fail above 8, so a chain of links may be nine values long.
constexpr int MaxDepth = 8;   // macros within macros, values linking values

std::string Upper(std::string_view s) { return UpperCase(s); }

bool IsKind(const TXmlNode &n, const char *kind) { return SameText(n.Name, kind); }

// An idhash as written ("0x00AB12", "$AB12", "ab12") in one form.
std::string Hash(std::string_view text)
{
    // Only spaces and tabs are trimmed here, before the prefix is looked at, so " 0x00AB12" still
    // loses its "0x".
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    else if (text.starts_with("$"))
        text.remove_prefix(1);
    // The last digit always stays, so "0x0000" becomes "0" and not an empty text. "0x00AB12" and
    // "$ab12" both become "AB12".
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    return Upper(text);
}

std::string FieldText(const TXmlNode &n, std::string_view name)
{
    // A missing field and a blank one both come back as an empty text, and callers treat the two
    // alike.
    const std::string *v = n.Field(name);
    if (!v)
        return {};
    std::string_view s = *v;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

// Reads one definition. Its maps are keyed by the addresses of nodes in the tree that Read holds,
// so they mean something only while that call runs.
class TAdxReader {
public:
    TAdxReader(std::string_view name) : B(name) {}

    TImported Read(std::string_view bytes)
    {
        bool windows = false;
        const std::string text = Utf8Text(bytes, windows);
        // The first visible character must open a tag, and a NUL anywhere marks the content as
        // something other than text. Checking this before the parser gives the user a message
        // about encryption instead of a syntax error.
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos || text[first] != '<' || text.find('\0') != std::string::npos)
            throw EDefinition("not a plain XML definition: the file may be encrypted (the other tool can save it "
                              "unencrypted), or it is no .adx at all");
        // Items and all the maps point into this vector and the nodes below it, so it must not
        // grow, move or be copied over once Collect has run.
        std::vector<TXmlNode> top;
        try {
            top = ParseXml(text);
        } catch (const EXml &e) {
            throw EDefinition("line " + std::to_string(e.Line) + ": " + CleanText(e.what()));
        }
        if (windows)
            B.Note(0, "the file is not UTF-8: its text is read as Windows-1252");
        // The root is looked for among the top-level elements only, and what stands before it is
        // not collected.
        const auto root = std::find_if(top.begin(), top.end(), [](const TXmlNode &n) { return IsKind(n, "ADXFORMAT"); });
        if (root == top.end())
            throw EDefinition("no <ADXFORMAT> element: not an .adx definition");
        if (const std::string *v = root->Attr("version"); v && *v != "1.01")
            B.Note(root->Line, "ADXFORMAT version " + *v + " is read as version 1.01");
        if (const std::string *t = root->Field("title"))
            B.Title(*t);
        // The items inside the root and, after a self-closed root, after it.
        Collect(*root);
        for (auto it = std::next(root); it != top.end(); ++it)
            Collect(*it);

        // Headers go first, wherever they stand in the file, because they set the defaults for
        // size, sign and byte order that values fall back on, and the connect and monitor
        // references.
        for (const TXmlNode *n : Items)
            if (IsKind(*n, "ADXHEADER"))
                Header(*n);
        // Requests must be known before any macro is expanded: Expand looks up their items and
        // frames and treats a request without them as not carried.
        for (const TXmlNode *n : Items)
            if (IsKind(*n, "ADXCSENDCOMMAND"))
                Command(*n);
        for (const TXmlNode *n : Items)
            if (IsKind(*n, "ADXCLISTENPACKET"))
                PacketShape(*n);
        // Macros first: which request each packet answers.
        std::map<const TXmlNode *, std::vector<std::string>> macroItems;
        // Each macro is expanded from an empty stack and with no request sent yet, so a packet at
        // its start is not paired with a request from the macro before it. Expansion also fills
        // PacketOf, CommandPacket and UsedCommands for the later passes.
        for (const TXmlNode *n : Items)
            if (IsKind(*n, "ADXMACRO")) {
                std::vector<const TXmlNode *> stack;
                const TXmlNode *last = nullptr;
                std::optional<int> packet;
                macroItems[n] = Expand(*n, stack, last, packet);
            }
        // Data_Stream is built after all macros are expanded, so that a request named directly as
        // connectcmd or monitorcmd gets a packet no macro has claimed. It sets MonitorPacket for
        // the values and may add to UsedCommands, which the loop over unused requests reads.
        DataStream();
        // The macro's own repeatcount is applied here. The count on a NODE that runs a macro is
        // applied in Expand.
        for (const TXmlNode *n : Items)
            if (IsKind(*n, "ADXMACRO"))
                B.Macro(n->Line, Element(*n), Id(*n), Repeated(*n, macroItems[n], Count(*n)));
        // A request that no macro and no header reference sends would otherwise be out of reach,
        // so it gets a macro of its own with one item.
        for (const TXmlNode *n : Items)
            if (IsKind(*n, "ADXCSENDCOMMAND") && !UsedCommands.contains(n) && RequestItems.contains(n))
                B.Macro(n->Line, Element(*n), Id(*n), {RequestItems[n]});

        // By now every packet that a macro or the monitor hears has its index and shift, which
        // Place needs.
        for (const TXmlNode *n : Items) {
            if (IsKind(*n, "ADXVALUE"))
                Value(*n);
            else if (IsKind(*n, "ADXBITMASK"))
                Bitmask(*n);
            else if (const auto s = Shows.find(Upper(n->Name)); s != Shows.end())
                B.Skip(n->Line, s->first, s->second);
            else if (IsKind(*n, "ADXCLISTENSILENCE"))
                B.Skip(n->Line, "ADXCLISTENSILENCE",
                       "Brivano lets the line go quiet before each request by itself (its Wait and time-outs)");
        }
        return B.Finish();
    }

private:
    TBuilder B;
    // The known elements in the order of the file. The order matters in Steps, which takes the
    // first packet still free.
    std::vector<const TXmlNode *> Items;
    // Both maps are filled with emplace, so of two elements with the same id or hash the first one
    // in the file is found.
    std::map<std::string, const TXmlNode *> ById;     // as written
    std::map<std::string, const TXmlNode *> ByHash;   // Hash()
    // These hold when the header has no DEFAULTS: 8 bits, unsigned, high byte first, whole
    // numbers. A value's own fields go before them.
    int DefaultBits = 8;
    bool DefaultSigned = false, DefaultLsbFirst = false, DefaultFloat = false;
    const TXmlNode *ConnectNode = nullptr, *MonitorNode = nullptr;
    int ConnectLine = 0, MonitorLine = 0;
    std::string ConnectRef, MonitorRef;

    // Frames are kept without their checksum byte. An entry here and one in RequestItems are made
    // together, so finding a request in one means it is in the other.
    std::map<const TXmlNode *, TFrame> Frames;               // requests carried
    std::map<const TXmlNode *, std::string> RequestItems;    // their macro items
    std::set<const TXmlNode *> UsedCommands;                 // sent by a macro
    struct TShape {
        std::optional<int> DataBytes;   // as Brivano counts them: after the mode
        int Shift = 0;                  // where the definition's data byte 0 lies
    };
    std::map<const TXmlNode *, TShape> Shapes;               // packets
    std::map<const TXmlNode *, int> PacketOf;                // packet -> builder packet
    // The first packet heard after a request stays its packet. Values that name the request as
    // their parent read that one.
    std::map<const TXmlNode *, int> CommandPacket;           // request -> builder packet
    // Packets made straight from a request, with no ADXCLISTENPACKET, have no entry, and the
    // lookup in Place then gives a shift of 0.
    std::map<int, int> ShiftOf;                              // builder packet -> shift
    std::optional<int> MonitorPacket;
    // Failures are kept as well as formulas, so a value linked from several others is worked out
    // once and each of them can quote the same reason.
    std::map<const TXmlNode *, std::pair<std::optional<TExpr>, std::string>> Resolved;   // formulas, or why not
    std::set<const TXmlNode *> InProgress;                       // being worked out
    const TXmlNode *FirstSent = nullptr;                         // by the last Steps

    void Collect(const TXmlNode &n)
    {
        // A known element is taken whole: its children are left to the method that reads it. Other
        // elements are searched for known ones inside them.
        for (const char *k : Kinds)
            if (IsKind(n, k)) {
                Items.push_back(&n);
                if (const std::string *id = n.Attr("id"))
                    ById.emplace(*id, &n);
                if (const std::string *h = n.Field("idhash"))
                    ByHash.emplace(Hash(*h), &n);
                return;
            }
        const std::size_t before = Items.size();
        for (const TXmlNode &c : n.Children)
            Collect(c);
        // An unknown ADX element is reported only if nothing was collected from inside it, so a
        // mere wrapper around known elements raises no report.
        if (Items.size() == before && Upper(n.Name).starts_with("ADX") && !IsKind(n, "ADXFORMAT"))
            B.Skip(n.Line, n.Name, "an element Brivano does not know");
    }

    const TXmlNode *Find(const std::string &ref) const
    {
        // Without this test an empty reference would match an element whose idhash is empty, as
        // both normalise to the same text.
        if (ref.empty())
            return nullptr;
        // The exact id wins, then the hash in its common form, then an id that differs only in
        // case. An id that looks like a hash is therefore found as an id first.
        if (const auto it = ById.find(ref); it != ById.end())
            return it->second;
        if (const auto it = ByHash.find(Hash(ref)); it != ByHash.end())
            return it->second;
        for (const auto &[id, node] : ById)
            if (SameText(id, ref))
                return node;
        return nullptr;
    }

    static std::string Id(const TXmlNode &n)
    {
        // The id attribute names the item in the profile, with the title in its place when the id
        // is missing or empty. The result is empty if both are.
        if (const std::string *id = n.Attr("id"); id && !id->empty())
            return *id;
        return FieldText(n, "title");
    }

    static std::string Element(const TXmlNode &n)
    {
        std::string title = FieldText(n, "title");
        if (title.empty())
            title = Id(n);
        return n.Name + (title.empty() ? std::string() : " \"" + CleanName(title) + "\"");
    }

    static int Count(const TXmlNode &n)
    {
        const auto c = ReadInteger(FieldText(n, "repeatcount"));
        // A missing, unreadable, zero or negative count means once. The cap at 65535 is applied
        // before the cast, so a huge number cannot overflow the int.
        return c && *c > 1 ? static_cast<int>(std::min<long long>(*c, 65535)) : 1;
    }

    void Header(const TXmlNode &h)
    {
        if (const std::string *t = h.Field("title"))
            B.Title(*t);
        if (const std::string *baud = h.Field("baud")) {
            // A rate outside 1 to 9999999 is passed over without a note, and the builder is then
            // not told of any rate.
            if (const auto b = ReadInteger(*baud); b && *b > 0 && *b < 10000000)
                B.Baud(h.Line, static_cast<int>(*b));
        }
        if (const TXmlNode *d = h.Child("DEFAULTS")) {
            // The clamp only keeps the cast in range. Sizes other than 8 and 16 are turned away
            // later in Place, with a note on the value that has them.
            if (const auto bits = ReadInteger(FieldText(*d, "datasizeinbits")))
                DefaultBits = static_cast<int>(std::clamp<long long>(*bits, 0, 64));
            DefaultSigned = ReadFlag(FieldText(*d, "signed")).value_or(false);
            DefaultLsbFirst = ReadFlag(FieldText(*d, "lsbfirst")).value_or(false);
            DefaultFloat = ReadFlag(FieldText(*d, "float")).value_or(false);
        }
        for (const TXmlNode &c : h.Children)
            if (IsKind(c, "DEPENDSONPLUGIN")) {
                std::string plugin = c.Text;
                // The name may stand as text or in attributes whose names are not relied on, so
                // all of them are joined for the note.
                for (const auto &[k, v] : c.Attrs)
                    plugin += (plugin.empty() ? "" : " ") + v;
                B.Note(c.Line, "DEPENDSONPLUGIN \"" + CleanName(plugin) +
                                   "\" is ignored: a Windows library of the other tool; what it computes is not "
                                   "carried");
            }
        // With more than one header, the references of the last one stand, even if they are empty.
        ConnectRef = FieldText(h, "connectcmd");
        MonitorRef = FieldText(h, "monitorcmd");
        ConnectLine = MonitorLine = h.Line;
        // Notes about these references point to the line of the field itself if it is an element,
        // and otherwise to the header's line.
        if (const TXmlNode *c = h.Child("connectcmd"))
            ConnectLine = c->Line;
        if (const TXmlNode *c = h.Child("monitorcmd"))
            MonitorLine = c->Line;
    }

    void Command(const TXmlNode &n)
    {
        const std::string element = Element(n);
        const auto bytes = ReadHexBytes(FieldText(n, "bytestring"));
        if (!bytes) {
            B.Note(n.Line, element + " is not carried: its bytestring is not a list of hex bytes");
            return;
        }
        // From here on the frame must end up without a checksum byte. With SNDCMDCHECKSUM the
        // string has none yet; without it the last byte is the checksum and is taken off below.
        TFrame frame = *bytes;
        if (const TXmlNode *sum = n.Child("SNDCMDCHECKSUM")) {
            const std::string type = FieldText(*sum, "type");
            // An unknown type changes nothing in the frame. It only warns that the byte sent may
            // differ from the one the other tool would send.
            if (type != "2")
                B.Note(sum->Line, element + ": checksum type " + type +
                                      " is not known: the request is sent with the ALDL checksum");
        } else {
            // The checksum is written in the string: it must be right, as Brivano sends a right one.
            if (frame.size() < 2 || Checksum(frame) != 0) {
                B.Note(n.Line, element + " is not carried: the last byte of its bytestring is not its checksum"
                                         " (and it has no SNDCMDCHECKSUM)");
                return;
            }
            // The sum over the whole string, its last byte included, has come to 0. With the ALDL
            // sum modulo 256, F4 57 01 00 B4 adds up to 0x200, which is 0, and F4 57 01 00 is
            // kept.
            frame.pop_back();
        }
        // If the builder gives no item, the request stays out of both maps. Macros then pass over
        // it, and packets heard after it are left unpaired.
        if (const auto item = B.Request(n.Line, element, frame)) {
            Frames[&n] = frame;
            RequestItems[&n] = *item;
        }
    }

    void PacketShape(const TXmlNode &n)
    {
        TShape s;
        const auto body = ReadInteger(FieldText(n, "packetbodylength"));
        const auto offset = ReadInteger(FieldText(n, "packetoffsetinbody"));
        const auto size = ReadInteger(FieldText(n, "packetsize"));
        // The profile counts data from after the mode, three bytes into the message, while the
        // definition may start elsewhere. An offset of 4 gives a shift of 1, and a missing one
        // counts as 3 and gives 0.
        s.Shift = static_cast<int>(std::clamp<long long>(offset.value_or(3), 0, 255)) - 3;
        // The body length goes first, as it does not depend on the shift: 67 gives 64 data bytes.
        // Failing that, a packetsize of 63 that starts at offset 4 gives 63 + 1 = 64 as well. With
        // neither, the length stays unknown.
        if (body && *body >= 3 && *body < 512)
            s.DataBytes = static_cast<int>(*body) - 3;
        else if (size && *size >= 0 && *size < 512)
            s.DataBytes = static_cast<int>(*size) + s.Shift;
        if (FieldText(n, "headerstring").size() + FieldText(n, "footerstring").size() > 0)
            B.Skip(n.Line, "the headerstring and footerstring of ADXCLISTENPACKET",
                   "Brivano checks each reply's message ID, length, mode and checksum itself");
        if (!FieldText(n, "listentimeout").empty())
            B.Skip(n.Line, "the listentimeout of ADXCLISTENPACKET",
                   "time-outs are settings in Brivano (the Port tab, brivano-run --t1 --t2 --t3)");
        Shapes[&n] = s;
    }

    // The packet `packet` as the answer to `request`.
    int Answer(const TXmlNode &packet, const TXmlNode &request)
    {
        // A packet is paired once, and the first request it is heard after keeps it. This also
        // lets DataStream expand a macro a second time without making new packets.
        if (const auto it = PacketOf.find(&packet); it != PacketOf.end())
            return it->second;
        const TShape &s = Shapes[&packet];
        // Frames.at throws for a request that is not carried, so callers must have made sure that
        // it is.
        const int index = B.Packet(packet.Line, Element(packet), Frames.at(&request), s.DataBytes);
        PacketOf[&packet] = index;
        CommandPacket.emplace(&request, index);
        ShiftOf.emplace(index, s.Shift);
        return index;
    }

    // A macro's items, its packets answered on the way.
    std::vector<std::string> Expand(const TXmlNode &macro, std::vector<const TXmlNode *> &stack,
                                    const TXmlNode *&lastRequest, std::optional<int> &firstPacket)
    {
        std::vector<std::string> items;
        // The stack holds the macros being expanded now, not all those seen, so a macro may run
        // the same one twice in a row but not itself through another.
        stack.push_back(&macro);
        for (const TXmlNode &node : macro.Children) {
            if (!IsKind(node, "NODE"))
                continue;
            const std::string ref = FieldText(node, "commandID");
            const TXmlNode *target = Find(ref);
            const std::string where = Element(macro) + ": its NODE " + CleanName(ref);
            if (!target) {
                B.Note(node.Line, where + " names nothing in the file");
                continue;
            }
            if (const auto flags = ReadInteger(FieldText(node, "flags")); flags && *flags != 0)
                B.Skip(node.Line, "the flags of NODE", "what they change in the other tool is not known");
            const int count = Count(node);
            if (IsKind(*target, "ADXCSENDCOMMAND")) {
                // This is set even if the request is not carried. Otherwise the packet that
                // follows would be taken as the answer to an earlier request.
                lastRequest = target;
                const auto item = RequestItems.find(target);
                if (item == RequestItems.end())
                    continue;   // noted with the request
                UsedCommands.insert(target);
                // DataStream clears FirstSent before the monitor's steps and reads it afterwards.
                // In other expansions it merely keeps its first value.
                if (!FirstSent)
                    FirstSent = target;
                items.push_back(count > 1 ? item->second + ":" + std::to_string(count) : item->second);
            } else if (IsKind(*target, "ADXCLISTENPACKET")) {
                if (!lastRequest || !Frames.contains(lastRequest)) {
                    // There is a note only if nothing was sent at all. If the request was not
                    // carried, that has been noted already.
                    if (!lastRequest)
                        B.Note(node.Line, where + " listens with no request sent before it");
                    continue;
                }
                const int p = Answer(*target, *lastRequest);
                if (!firstPacket)
                    firstPacket = p;
            } else if (IsKind(*target, "ADXCLISTENSILENCE")) {
                continue;   // skipped with the element
            } else if (IsKind(*target, "ADXMACRO")) {
                // The search stops a macro that leads back to itself, and the size test stops a
                // chain that is merely too long. Both are left out with the same note, and the
                // rest of the macro goes on.
                if (std::find(stack.begin(), stack.end(), target) != stack.end() ||
                    static_cast<int>(stack.size()) >= MaxDepth) {
                    B.Note(node.Line, where + " runs a macro that runs this one: left out");
                    continue;
                }
                // The last request and the first packet are shared with the inner macro, so a
                // request sent at its end can be answered by a packet listed after it in the outer
                // one.
                const std::vector<std::string> inner = Expand(*target, stack, lastRequest, firstPacket);
                const std::vector<std::string> repeated = Repeated(node, inner, count);
                items.insert(items.end(), repeated.begin(), repeated.end());
            } else {
                B.Note(node.Line, where + " names " + target->Name + ", which a macro cannot run");
            }
        }
        stack.pop_back();
        return items;
    }

    // Items run `count` times: one item by its count, several one after another.
    std::vector<std::string> Repeated(const TXmlNode &at, const std::vector<std::string> &items, int count)
    {
        if (count <= 1 || items.empty())
            return items;
        // An item that already has a count cannot take a second one, so "A:2" run three times
        // becomes A:2 A:2 A:2 below, while a plain "A" becomes "A:3".
        if (items.size() == 1 && items[0].find(':') == std::string::npos)
            return {items[0] + ":" + std::to_string(count)};
        // Writing the items out is limited to 32 in all: four items run 8 times fit, and 9 times
        // would make 36, so they run once with a note.
        if (items.size() * static_cast<std::size_t>(count) <= 32) {
            std::vector<std::string> out;
            for (int k = 0; k < count; ++k)
                out.insert(out.end(), items.begin(), items.end());
            return out;
        }
        B.Note(at.Line, Element(at) + ": repeated " + std::to_string(count) +
                            " times, which a macro line cannot hold: run once");
        return items;
    }

    // The items of the connect or monitor reference: a macro's or a request's.
    std::vector<std::string> Steps(const std::string &ref, int line, const char *what, std::optional<int> &packet)
    {
        // Both references go through here. The caller gets the items to send and, through
        // `packet`, the first packet they are answered by, which stays unset if none is heard.
        const TXmlNode *n = Find(ref);
        if (!n) {
            B.Note(line, std::string(what) + " \"" + CleanName(ref) + "\" names nothing in the file");
            return {};
        }
        std::vector<const TXmlNode *> stack;
        const TXmlNode *last = nullptr;
        if (IsKind(*n, "ADXMACRO"))
            return Expand(*n, stack, last, packet);
        if (IsKind(*n, "ADXCSENDCOMMAND")) {
            const auto item = RequestItems.find(n);
            // An uncarried request gives no items. Leaving here also keeps the Frames.at calls
            // below from throwing.
            if (item == RequestItems.end())
                return {};
            UsedCommands.insert(n);
            FirstSent = n;
            // If a macro already pairs this request with a packet, that pairing is used again.
            if (const auto p = CommandPacket.find(n); p != CommandPacket.end()) {
                packet = p->second;
            } else {
                // Without a macro, the first packet no request is heard before answers it.
                const TXmlNode *free = nullptr;
                for (const TXmlNode *item : Items)
                    if (IsKind(*item, "ADXCLISTENPACKET") && !PacketOf.contains(item)) {
                        free = item;
                        break;
                    }
                // With no packet left, the reply is still read, but its length is not known to the
                // builder.
                packet = free ? Answer(*free, *n) : B.Packet(n->Line, Element(*n), Frames.at(n), std::nullopt);
            }
            return {item->second};
        }
        B.Note(line, std::string(what) + " names " + n->Name + ", which is neither a macro nor a request");
        return {};
    }

    // Data_Stream: the connect steps, then the monitor's without end.
    void DataStream()
    {
        if (MonitorRef.empty()) {
            B.Note(MonitorLine, "the file names no monitorcmd: there is no Data_Stream macro");
            return;
        }
        // The packet that answers the connect steps is dropped on purpose: values without a parent
        // read the monitor's packet, not this one.
        std::optional<int> unused;
        std::vector<std::string> items;
        if (!ConnectRef.empty())
            items = Steps(ConnectRef, ConnectLine, "connectcmd", unused);
        // The connect steps may have set this, and the Command field is to show the monitor's
        // request.
        FirstSent = nullptr;
        const std::vector<std::string> monitor = Steps(MonitorRef, MonitorLine, "monitorcmd", MonitorPacket);
        // Without anything to monitor there is nothing to repeat, so no Data_Stream is made even
        // if there are connect steps.
        if (monitor.empty())
            return;
        if (FirstSent)   // the window's Command field
            B.Command(Frames.at(FirstSent));
        // A single item can repeat by itself: its count gives way to the star, so "A:5" becomes
        // "A:*", and connect items before it are sent once. Several items need a star of their own
        // at the end, which starts the whole macro again, connect items included.
        if (monitor.size() == 1) {
            items.push_back(monitor[0].substr(0, monitor[0].find(':')) + ":*");
        } else {
            items.insert(items.end(), monitor.begin(), monitor.end());
            items.push_back("*");
            // One is added for the star. With one connect item and two for the monitor the list
            // holds 4, which is more than 2 + 1, so connect items are in the loop and a note says
            // so.
            if (items.size() > monitor.size() + 1)
                B.Note(ConnectLine, "connectcmd: its requests are sent again before each round of the monitor's "
                                    "(a macro repeats from its first item)");
        }
        B.Macro(MonitorLine, "monitorcmd", "Data_Stream", items);
    }

    // The packet a value or bit mask reads: its parentcmdidhash, else the monitor's.
    std::optional<int> PacketFor(const TXmlNode &n, std::string &why)
    {
        const std::string parent = FieldText(n, "parentcmdidhash");
        if (parent.empty()) {
            // On failure the reason is set together with the empty result, as the caller puts it
            // straight into a note.
            if (!MonitorPacket)
                why = "it names no packet (parentcmdidhash) and the file monitors none";
            return MonitorPacket;
        }
        const TXmlNode *p = Find(parent);
        if (p && IsKind(*p, "ADXCLISTENPACKET")) {
            // A packet that no macro or header step paired with a request cannot be asked for, so
            // a value in it is not carried.
            if (const auto it = PacketOf.find(p); it != PacketOf.end())
                return it->second;
            why = "its packet " + Element(*p) + " follows no request in any macro";
            return std::nullopt;
        }
        // A value may name the request instead of the packet. If nothing was heard after that
        // request, a packet of unknown length is made for it here and kept, so further values
        // share it.
        if (p && IsKind(*p, "ADXCSENDCOMMAND") && Frames.contains(p)) {
            if (const auto it = CommandPacket.find(p); it != CommandPacket.end())
                return it->second;
            const int index = B.Packet(p->Line, Element(*p), Frames.at(p), std::nullopt);
            CommandPacket.emplace(p, index);
            return index;
        }
        why = "its parentcmdidhash " + CleanName(parent) + " names no packet or request of the file";
        return std::nullopt;
    }

    std::optional<TPlace> Place(const TXmlNode &n, int bits, bool lsbFirst, std::string &why)
    {
        const std::optional<int> packet = PacketFor(n, why);
        if (!packet)
            return std::nullopt;
        const auto offset = ReadInteger(FieldText(n, "packetoffset"), true);
        if (!offset || *offset < 0 || *offset > 255) {
            why = "its packetoffset \"" + CleanName(FieldText(n, "packetoffset")) + "\" is not a byte of a packet";
            return std::nullopt;
        }
        TPlace place;
        place.Packet = *packet;
        // Turns the definition's offset into the profile's: offset 2 in a packet with a shift of 1
        // is data byte 3.
        place.Offset = static_cast<int>(*offset) + ShiftOf[*packet];
        if (bits == 16) {
            place.Kind = TValueKind::Word;
            // Offset is the high byte and LowOffset the low one. A word at offset 5 has 5 and 6,
            // or 6 and 5 when the low byte comes first.
            place.LowOffset = place.Offset + 1;
            if (lsbFirst)
                std::swap(place.Offset, place.LowOffset);
        } else if (bits != 8) {
            why = "it is " + std::to_string(bits) + " bits wide: Brivano reads values of 8 and 16 bits";
            return std::nullopt;
        }
        return place;
    }

    bool Flag(const TXmlNode &n, std::string_view name, bool def)
    {
        return ReadFlag(FieldText(n, name)).value_or(def);
    }

    // A value's formula and place: its equation with its raw value and the
    // values it links to put in, then its lookup table.
    std::optional<TExpr> Expr(const TXmlNode &v, int depth, std::string &why)
    {
        // A stored failure returns its old reason, so the caller's text is set on this path too.
        if (const auto done = Resolved.find(&v); done != Resolved.end()) {
            why = done->second.second;
            return done->second.first;
        }
        // Must be tested before the depth, so that a circle of links is reported as a circle and
        // not as a long chain.
        if (InProgress.contains(&v)) {
            why = "the links go round in a circle";
            return std::nullopt;
        }
        if (depth > MaxDepth) {
            why = "its equation links values more than " + std::to_string(MaxDepth) + " deep";
            return std::nullopt;
        }
        // The mark is set just around the work on this value and its links. Two values that link
        // to the same third one are therefore no circle.
        InProgress.insert(&v);
        std::optional<TExpr> e = LinkedExpr(v, depth, why);
        InProgress.erase(&v);
        Resolved[&v] = {e, why};
        return e;
    }

    std::optional<TExpr> LinkedExpr(const TXmlNode &v, int depth, std::string &why)
    {
        // A size of its own goes before the header's default. The clamp keeps an absurd number
        // from overflowing the int before Place turns it down.
        const auto bits = ReadInteger(FieldText(v, "sizeinbits"));
        const int size = bits ? static_cast<int>(std::clamp<long long>(*bits, 0, 64)) : DefaultBits;
        if (Flag(v, "float", DefaultFloat)) {
            why = "it is a floating-point number: Brivano reads whole numbers";
            return std::nullopt;
        }
        const TXmlNode *math = v.Child("MATH");
        std::string equation = math ? FieldText(*math, "equation") : std::string();
        // Without an equation the raw value is shown as it is.
        if (equation.empty())
            equation = "X";
        // Maps each variable of the equation to the text that replaces it: a linked value's
        // formula in brackets, or X for the raw value.
        std::map<std::string, std::string> names;
        std::vector<std::string> natives;
        std::optional<TPlace> linked;
        bool anyVar = false;
        static const std::vector<TXmlNode> none;
        for (const TXmlNode &var : math ? math->Children : none) {
            if (!IsKind(var, "VAR"))
                continue;
            anyVar = true;
            const std::string id = FieldText(var, "varID");
            const std::string type = FieldText(var, "type");
            if (SameText(type, "link")) {
                const std::string hash = FieldText(var, "linkIDHash");
                const TXmlNode *target = Find(hash);
                if (!target || !IsKind(*target, "ADXVALUE")) {
                    why = "its equation's " + CleanName(id) + " links to " + CleanName(hash) +
                          ", which is no value of the file";
                    return std::nullopt;
                }
                std::string inner;
                // The linked value is worked out in full, its own links and lookup table included.
                // Its reason for failing is kept apart in `inner` and quoted after this value's
                // own.
                const std::optional<TExpr> t = Expr(*target, depth + 1, inner);
                if (!t) {
                    why = "its equation's " + CleanName(id) + " links to " + Element(*target) +
                          ", which is not carried: " + inner;
                    return std::nullopt;
                }
                // A profile formula has one X, so all linked values must be read from the very
                // same place. Two values worked out of one byte can be joined, two neighbouring
                // bytes cannot.
                if (linked && !(t->Place == *linked)) {
                    why = "its equation joins values read from different bytes; a profile's formula reads one";
                    return std::nullopt;
                }
                linked = t->Place;
                // The brackets keep the order of working: with X+40 linked as A, the equation A*2
                // becomes (X+40)*2 and not X+40*2.
                names[id] = "(" + t->Formula + ")";
            } else {
                natives.push_back(id);
            }
        }
        // An equation that declares no variables may still use the raw value, written in either
        // case.
        if (!anyVar)
            natives = {"X", "x"};
        const bool isSigned = Flag(v, "signed", DefaultSigned);
        bool usesNative = false;
        // Putting in a marker character shows whether the equation really uses the name. A raw
        // variable that is declared but not used then does not demand a place that may differ from
        // the linked one.
        for (const std::string &n : natives)
            if (ReplaceNames(equation, {{n, "\x01"}}).find('\x01') != std::string::npos) {
                usesNative = true;
                names[n] = isSigned ? SignedX(size) : "X";
            }
        std::optional<TPlace> own;
        // A value with no links needs a place even if its equation never uses the raw value, since
        // every formula is tied to bytes.
        if (usesNative || !linked) {
            own = Place(v, size, Flag(v, "lsbfirst", DefaultLsbFirst), why);
            if (!own)
                return std::nullopt;
            if (linked && !(*linked == *own)) {
                why = "its equation joins its own raw value with a value read from other bytes; a profile's "
                      "formula reads one";
                return std::nullopt;
            }
        }
        TExpr e;
        e.Place = own ? *own : *linked;
        // All names go in with one call, because the texts put in contain X themselves. With X*5
        // linked as A, the equation A/2 becomes (X*5)/2.
        e.Formula = ReplaceNames(equation, names);
        // The table is applied after the equation, so its inputs are compared with the equation's
        // result and not with the raw byte.
        if (const std::string table = FieldText(v, "lookupidhash"); !table.empty()) {
            const TXmlNode *t = Find(table);
            if (!t || !IsKind(*t, "ADXLOOKUPTABLE")) {
                why = "its lookupidhash " + CleanName(table) + " names no lookup table of the file";
                return std::nullopt;
            }
            std::vector<std::pair<double, double>> rows;
            for (const TXmlNode &row : t->Children) {
                if (!IsKind(row, "tableentry"))
                    continue;
                const auto in = ReadReal(FieldText(row, "input")), out = ReadReal(FieldText(row, "output"));
                // One bad row drops the whole value: leaving out just the row would change the
                // readings around it without a word.
                if (!in || !out) {
                    why = "its lookup table " + Element(*t) + " has a row that is not two numbers (line " +
                          std::to_string(row.Line) + ")";
                    return std::nullopt;
                }
                rows.emplace_back(*in, *out);
            }
            const auto f = TableFormula(e.Formula, rows);
            if (!f) {
                why = "its lookup table " + Element(*t) + " has fewer than two rows of different inputs";
                return std::nullopt;
            }
            e.Formula = *f;
        }
        // Links and tables are written out in full at every level, so a short equation can grow
        // past the limit. The value is dropped, as a formula cut short would be wrong.
        if (e.Formula.size() > TIniFile::MaxValueLength) {
            why = "its formula, equations and tables written out, is longer than a profile line holds";
            return std::nullopt;
        }
        return e;
    }

    void DisplayOnly(const TXmlNode &n)
    {
        // One report per value is enough, as its text covers all three fields.
        for (const char *f : {"range", "alarms", "digcount"})
            if (n.Field(f)) {
                B.Skip(n.Line, "the display settings of ADXVALUE (range, alarms, digcount)",
                       "Brivano shows every digit, and ranges and alarms are the other tool's");
                return;
            }
    }

    void Value(const TXmlNode &v)
    {
        DisplayOnly(v);
        std::string why;
        // Starts at depth 0. A value that others link to may have been worked out already, and the
        // stored result is then used.
        const std::optional<TExpr> e = Expr(v, 0, why);
        if (!e) {
            B.Note(v.Line, Element(v) + " is not carried: " + why);
            return;
        }
        B.Value(v.Line, Element(v), FieldText(v, "title"), Id(v), *e, FieldText(v, "units"));
    }

    void Bitmask(const TXmlNode &m)
    {
        const std::string element = Element(m);
        if (m.Field("truestring") || m.Field("falsestring"))
            B.Skip(m.Line, "the on and off texts of ADXBITMASK (truestring, falsestring)",
                   "Brivano shows a bit as 1 or 0");
        std::string why;
        const std::string op = FieldText(m, "bitop");
        const auto mask = ReadInteger(FieldText(m, "operand"), true);
        const auto result = ReadInteger(FieldText(m, "result"), true);
        std::optional<TPlace> place;
        if (!op.empty() && !SameText(op, "AND"))
            why = "its bitop " + CleanName(op) + " is not AND";
        else if (!mask || *mask <= 0 || *mask > 0xFF || (*mask & (*mask - 1)) != 0)
            why = "its mask " + CleanName(FieldText(m, "operand")) + " is not one bit";
        else if (result && *result != 0 && *result != *mask)
            why = "its result " + CleanName(FieldText(m, "result")) + " is never what the mask leaves";
        else
            place = Place(m, 8, false, why);
        if (!place) {
            B.Note(m.Line, element + " is not carried: " + why);
            return;
        }
        place->Kind = TValueKind::Bit;
        // Turns the mask into a bit number from 0 to 7: 0x10 gives 4. The test above makes sure
        // that one of them matches.
        for (int b = 0; b < 8; ++b)
            if (*mask == 1 << b)
                place->Bit = b;
        // The bit mask is true while the bit is 0. As a value it then takes the formula 1-X, so a
        // cleared bit shows as 1.
        const bool whileClear = result && *result == 0;
        const std::string title = FieldText(m, "title");
        // A title that carries a code number makes a trouble code out of the bit, but only if the
        // bit is 1 while the code is set. Otherwise the code goes on after the note and is carried
        // as an ordinary value.
        if (const auto code = CodeTitle(title)) {
            if (!whileClear) {
                B.Code(m.Line, element, code->first, *place, code->second);
                return;
            }
            B.Note(m.Line, element + ": code " + std::to_string(code->first) +
                               " is set while its bit is 0, and a profile's codes are set while 1: read as a value");
        }
        B.Value(m.Line, element, title, Id(m), TExpr{*place, whileClear ? "1-X" : "X"}, {});
    }
};

} // namespace

// Each import gets a fresh reader, so no defaults, pairings or formulas carry over from one file
// to the next.
TImported ImportAdx(std::string_view bytes, std::string_view name) { return TAdxReader(name).Read(bytes); }
