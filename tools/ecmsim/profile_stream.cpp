/*
 * Answers data-stream requests with frames built from a profile and an engine model. The
 * constructor plans once: it compiles the profile, gathers message numbers, and has plan() decide
 * which values are written and which are read back from bits that others wrote. reply() then hands
 * the requested number to encode(), whose result becomes a frame and a record line. Plans, models
 * and inverse tables refer to definitions by index, so the compiled definitions must keep their
 * order. Changing the set codes needs no new plan, since encode() looks them up on each call.
 */
#include "profile_stream.h"

#include "Common.h"
#include "Definition.h"
#include "IniFile.h"
#include "Macro.h"
#include "ReplyMessage.h"
#include "options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

namespace ecmsim {

namespace {

constexpr std::uint8_t ModeDataStream = 0x01;

// The bits of the data a definition takes: a whole byte or word, or one bit.
struct Footprint {
    int offset;
    std::uint8_t mask;
};

// plan() uses these masks to detect overlap. A word takes two full bytes, which need not be
// adjacent; bit 3 of a byte gives the mask 0x08.
std::vector<Footprint> footprint(const TValueDef& d)
{
    switch (d.Kind) {
    case TValueKind::Word:
        return {{d.Offset, 0xFF}, {d.LowOffset, 0xFF}};
    case TValueKind::Bit:
        return {{d.Offset, static_cast<std::uint8_t>(1u << d.Bit)}};
    case TValueKind::Byte:
        break;
    }
    return {{d.Offset, 0xFF}};
}

// The number of data bytes needed to hold the definition. The low byte of a word may lie before or
// after the high one, hence the maximum: offsets 4 and 5 need 6 bytes.
std::size_t extent(const TValueDef& d)
{
    return static_cast<std::size_t>(std::max(d.Offset, d.Kind == TValueKind::Word ? d.LowOffset : 0)) + 1;
}

// Sort key for plan(): bits claim their place before words, and words before bytes.
int kindOrder(TValueKind kind)
{
    switch (kind) {
    case TValueKind::Bit:
        return 0;
    case TValueKind::Word:
        return 1;
    case TValueKind::Byte:
        break;
    }
    return 2;
}

// A definition without a message belongs to all messages. One that names a message does not match
// a message without a number, because a filled optional never equals an empty one.
bool carries(const std::optional<int>& defMessage, const std::optional<int>& message)
{
    return !defMessage || defMessage == message;
}

// The mode $01 messages the profile's macros ask for (each item's first
// frame): a message no value reads is still a message of the stream.
std::set<int> requestedMessages(const TIniFile& profile, std::uint8_t id, std::uint8_t base)
{
    Lines words, macros;
    ReadSectionIntoLines(profile, "WORDS", words);
    ReadSectionIntoLines(profile, "MACROS", macros);
    TMacro table;
    table.Compile(macros, words);
    std::set<int> out;
    std::uint8_t frame[256];
    for (int m = 0; m < MacroSlots; ++m) {
        if (table.Names[m].empty())
            continue;
        table.Select(m);
        for (int item = 0; item < MacroItems; ++item) {
            table.CurItem = item;
            const int32_t n = table.BuildFrame(frame, id, base);
            // The length test comes first, so that a shorter or unbuilt frame is not searched for
            // a mode and message byte.
            if (n > 3 && frame[2] == ModeDataStream)
                out.insert(frame[3]);
        }
    }
    return out;
}

std::string hexByte(int b)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string("$") + digits[(b >> 4) & 15] + digits[b & 15];
}

std::string messageText(const std::optional<int>& message)
{
    return message ? std::to_string(*message) : std::string("(any)");
}

}  // namespace

ProfileStream::ProfileStream(const std::string& path, std::uint8_t id, std::uint8_t base,
                             const std::vector<int>& codes, std::optional<std::uint8_t> replyId)
    : path_(path), id_(id), replyId_(replyId.value_or(id)), base_(base)
{
    // Opened once just to test it, so that an unreadable file is reported with the system's
    // reason; failures while parsing are wrapped separately below.
    if (!std::ifstream(path))
        throw ProfileError("cannot read the stream profile " + path + ": " + std::strerror(errno));
    std::set<int> numbers;
    try {
        const TProfileFile loaded(path);   // a definition (.adx, .ads) read as a profile
        const TIniFile& profile = loaded.Ini();
        values_.Compile(ReadValueLines(profile));
        codes_.Compile(ReadCodeLines(profile));
        lengths_ = ReadReplyLengths(profile);
        numbers = requestedMessages(profile, id, base);
    } catch (const std::exception& e) {
        throw ProfileError(path + ":\n" + DisplayText(e.what()));
    }

    // The messages the values, codes, lengths and macros name; none named:
    // one for any request.
    for (const TValueDef& d : values_.Defs())
        if (d.Mode == ModeDataStream && d.Message)
            numbers.insert(*d.Message);
    for (const TCodeDef& c : codes_.Defs())
        if (c.Mode == ModeDataStream && c.Message)
            numbers.insert(*c.Message);
    for (const TReplyLength& l : lengths_.Defs())
        if (l.Mode == ModeDataStream && l.Message)
            numbers.insert(*l.Message);
    // The one entry without a number; find() matches it to any request.
    if (numbers.empty())
        messages_.emplace_back();
    // The set yields its numbers ascending and without duplicates, which fixes the order of
    // messages_.
    for (int n : numbers) {
        messages_.emplace_back();
        messages_.back().number = n;
    }

    // model_ has to be filled before plan() runs, because its ranking asks which values are
    // modelled. Definitions of other modes keep an empty entry so that indices still match.
    const auto& defs = values_.Defs();
    model_.resize(defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (defs[i].Mode == ModeDataStream)
            model_[i] = quantityFor(defs[i].Name, defs[i].Unit);
    tables_.resize(defs.size());
    for (Message& m : messages_) {
        plan(m);
        // The length the profile states, zeros after the last byte it names.
        const std::optional<std::uint8_t> number =
            m.number ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*m.number)) : std::nullopt;
        if (const TReplyLength* stated = lengths_.Find(ModeDataStream, number)) {
            // The length byte includes the base. With base $55 (85), a length byte of $95 (149)
            // leaves 64 data bytes.
            const int data = stated->Length - base_;
            if (data < 0)
                throw ProfileError("the length byte " + hexByte(stated->Length) + " of message " +
                                   messageText(m.number) + " in " + path + " is below the base length " +
                                   hexByte(base_));
            // Refusing a stated length shorter than the named bytes matters later: encode()
            // indexes the data by the definitions' offsets without checking them again.
            if (m.length > static_cast<std::size_t>(data))
                throw ProfileError("message " + messageText(m.number) + " of " + path + " names data byte " +
                                   std::to_string(m.length - 1) + ", beyond the " + std::to_string(data) +
                                   " data bytes of its length byte " + hexByte(stated->Length));
            m.length = static_cast<std::size_t>(data);
        }
        // Two separate limits: the frame has a maximum size, and length plus base must fit in the
        // single length byte. With base 85 the second allows at most 170 data bytes.
        if (m.length > static_cast<std::size_t>(MaxFrameBytes - MinFrameBytes) || m.length + base_ > 255)
            throw ProfileError("message " + messageText(m.number) + " of " + path + " needs " +
                               std::to_string(m.length) + " data bytes, more than a frame of base length " +
                               std::to_string(base_) + " holds");
        // Only values given their raw look it up.
        for (std::size_t i : m.chosen)
            if (!tables_[i])
                tables_[i].emplace(values_, i);
    }

    setCodes(codes);
}

// Collects the codes in a local list and swaps it in at the end, so a throw on an unknown code
// leaves the earlier set as it was. Repeated numbers are kept once, at their first position.
void ProfileStream::setCodes(const std::vector<int>& codes)
{
    std::vector<int> set;
    for (int code : codes) {
        const bool known = std::any_of(codes_.Defs().begin(), codes_.Defs().end(), [code](const TCodeDef& c) {
            return c.Number == code && c.Mode == ModeDataStream;
        });
        if (!known) {
            std::string list;
            // Several definitions can share a code number. Searching for the name with its leading
            // space and trailing comma skips those already listed without mistaking a name for
            // part of a longer one.
            for (const TCodeDef& c : codes_.Defs())
                if (c.Mode == ModeDataStream && list.find(" " + c.Name() + ",") == std::string::npos)
                    list += " " + c.Name() + ",";
            if (!list.empty())
                list.pop_back();
            throw UsageError("the stream profile " + path_ + " has no code " + CodeName(code) +
                             (list.empty() ? std::string(" (it has none)") : " (it has" + list + ")"));
        }
        if (std::find(set.begin(), set.end(), code) == set.end())
            set.push_back(code);
    }
    set_ = std::move(set);
}

// Hands out the data bits of one message and sets its length to the last byte named. Codes claim
// first, then values by rank; a value whose bits are all free is chosen, any other is derived. The
// codes currently set play no part here.
void ProfileStream::plan(Message& m) const
{
    const auto& defs = values_.Defs();
    // One mask of taken bits per data byte.
    std::array<std::uint8_t, 256> claimed{};
    for (std::size_t i = 0; i < codes_.Defs().size(); ++i) {
        const TCodeDef& c = codes_.Defs()[i];
        if (c.Mode != ModeDataStream || !carries(c.Message, m.number))
            continue;
        m.codes.push_back(i);
        m.length = std::max(m.length, static_cast<std::size_t>(c.Offset) + 1);
        // Claimed whether or not the code is set, so a value can never write into a code's bit and
        // fake a fault.
        claimed[c.Offset] |= static_cast<std::uint8_t>(1u << c.Bit);
    }
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].Mode == ModeDataStream && carries(defs[i].Message, m.number)) {
            m.carried.push_back(i);
            m.length = std::max(m.length, extent(defs[i]));
        }
    }
    // Where definitions share bits, a code's bit is the code's, and then
    // what the engine model knows comes first: a flag word read whole as
    // well as bit by bit shows the flags, a 16-bit value read also by its
    // high byte shows the value. The rest read what those made.
    std::vector<std::size_t> order = m.carried;
    // Modelled values sort before unmodelled ones, and within each group bits, words, bytes.
    // Values of equal rank stay in profile order because the sort is stable.
    const auto rank = [this, &defs](std::size_t i) { return std::pair(model_[i] ? 0 : 1, kindOrder(defs[i].Kind)); };
    std::stable_sort(order.begin(), order.end(), [&rank](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    for (std::size_t i : order) {
        const auto bits = footprint(defs[i]);
        // One taken bit is enough to make the whole value derived. If bit 3 of byte 2 is claimed
        // (0x08), a byte value at offset 2 is derived; it claims nothing, so the other bits of
        // that byte stay open to later values.
        const bool free = std::all_of(bits.begin(), bits.end(), [&claimed](const Footprint& f) {
            return (claimed[f.offset] & f.mask) == 0;
        });
        if (!free) {
            m.derived.push_back(i);
            continue;
        }
        m.chosen.push_back(i);
        for (const Footprint& f : bits)
            claimed[f.offset] |= f.mask;
    }
}

// A request without a message number finds just the unnumbered entry; where the messages are
// numbered it gets nullptr, and so no reply.
const ProfileStream::Message* ProfileStream::find(std::optional<std::uint8_t> message) const
{
    for (const Message& m : messages_) {
        if (!m.number || (message && *m.number == *message))
            return &m;
    }
    return nullptr;
}

// Fills the data in a fixed order: code bits, chosen values, then derived values, which read what
// the first two wrote. Bytes that nothing writes stay 0.
std::optional<ProfileStream::Encoded> ProfileStream::encode(std::optional<std::uint8_t> message,
                                                            double seconds) const
{
    const Message* m = find(message);
    if (!m)
        return std::nullopt;
    const auto& defs = values_.Defs();
    Encoded out;
    out.data.assign(m->length, 0);
    out.carriesCodes = !m->codes.empty();
    for (std::size_t i : m->codes) {
        const TCodeDef& c = codes_.Defs()[i];
        if (std::find(set_.begin(), set_.end(), c.Number) == set_.end())
            continue;
        out.data[c.Offset] |= static_cast<std::uint8_t>(1u << c.Bit);
        // With several definitions of one number, each sets its own bit but the number is listed
        // once.
        if (std::find(out.codes.begin(), out.codes.end(), c.Number) == out.codes.end())
            out.codes.push_back(c.Number);
    }

    const EngineState engine = engineAt(seconds);
    std::vector<double> value(defs.size());
    for (std::size_t i : m->chosen) {
        const TValueDef& d = defs[i];
        // The nearest raw value rarely hits the model exactly, so the value recorded is the one
        // the pick stands for, not the model's. Without a model the target is 0.
        const InverseTable::Pick pick = tables_[i]->nearest(model_[i] ? model_[i]->at(engine) : 0.0);
        value[i] = pick.value;
        switch (d.Kind) {
        case TValueKind::Word:
            // High byte at Offset, low byte at LowOffset: raw 0x1A2B is stored as $1A and $2B.
            out.data[d.Offset] = static_cast<std::uint8_t>(pick.raw >> 8);
            out.data[d.LowOffset] = static_cast<std::uint8_t>(pick.raw & 0xFF);
            break;
        case TValueKind::Byte:
            out.data[d.Offset] = static_cast<std::uint8_t>(pick.raw);
            break;
        case TValueKind::Bit:
            // Changes its own bit alone, as the rest of the byte may already hold codes or other
            // flags.
            out.data[d.Offset] = static_cast<std::uint8_t>((out.data[d.Offset] & ~(1u << d.Bit)) | (pick.raw << d.Bit));
            break;
        }
    }
    // Has to follow the loops above, or it would scale half-filled data. Dereferencing the raw
    // relies on the data reaching each carried value, which plan() and the length check in the
    // constructor see to.
    for (std::size_t i : m->derived)
        value[i] = values_.Scale(i, *defs[i].Raw(out.data));
    for (std::size_t i : m->carried)
        out.values.emplace_back(i, value[i]);
    return out;
}

// Turns a request into a framed reply, or none if the request is too long or names a message the
// stream lacks. The chatter flag has no influence here.
std::optional<StreamReply> ProfileStream::reply(std::span<const std::uint8_t> request, double seconds,
                                                bool) const
{
    // A message number at most.
    if (request.size() > static_cast<std::size_t>(MinFrameBytes) + 1)
        return std::nullopt;
    const std::optional<std::uint8_t> message = RequestMessage(request);
    const auto encoded = encode(message, seconds);
    if (!encoded)
        return std::nullopt;
    return StreamReply{frameOf(replyId_, base_, ModeDataStream, encoded->data), recordFields(message, *encoded)};
}

std::string ProfileStream::recordHeader() const
{
    return "# seconds\tmessage\tcodes\tName=value...\tfaults\n";
}

// Builds the tab-separated middle of a record line; the seconds and faults columns of the header
// are not added here. In the codes column "-" means the message has no code bits, while "none"
// means it has some but none is set.
std::string ProfileStream::recordFields(std::optional<std::uint8_t> message, const Encoded& encoded) const
{
    std::string s = message ? std::to_string(*message) : std::string("-");
    std::string codes;
    for (int c : encoded.codes)
        codes += (codes.empty() ? "" : ",") + CodeName(c);
    s += '\t' + (!encoded.carriesCodes ? std::string("-") : codes.empty() ? std::string("none") : codes);
    for (const auto& [index, v] : encoded.values) {
        s += '\t' + values_.Defs()[index].Name + '=';
        // A value that is infinite or not a number leaves the text after "=" empty, so the field
        // itself is still present.
        if (std::isfinite(v))
            s += exactText(v);
    }
    return s;
}

std::vector<std::optional<int>> ProfileStream::messages() const
{
    std::vector<std::optional<int>> out;
    for (const Message& m : messages_)
        out.push_back(m.number);
    return out;
}

// The mode test is needed because model_ is also empty for definitions of other modes, which are
// not part of this stream.
std::vector<std::string> ProfileStream::unmodelled() const
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < model_.size(); ++i)
        if (values_.Defs()[i].Mode == ModeDataStream && !model_[i])
            names.push_back(values_.Defs()[i].Name);
    return names;
}

}  // namespace ecmsim
