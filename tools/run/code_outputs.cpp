/*
 * Trouble codes are tracked from replies here, and the macro that asks for them is put together. A
 * passed exchange is split into mode, message and data and fed to one track, whose states run
 * parallel to the code definitions; the watch rows and the unanswered requests are read from that
 * track. For the macro, the stream's items are compiled one by one to learn their mode and
 * message, then codesSteps puts the leading ones before the code requests. codesMacro and
 * codesChangeTheModule must work from the same steps, since a step is found again by its item
 * number.
 */
#include "code_outputs.h"

#include "ReadOnlyRequests.h"
#include "ReplyParts.h"
#include "ValueOutput.h"

#include <algorithm>

namespace brivano_run {

namespace {

CodeRequest requestOf(const TCodeDef &def) { return {def.Mode, def.Message}; }

// `list` with `request` added unless it holds it already.
void addOnce(std::vector<CodeRequest> &list, const CodeRequest &request)
{
    if (std::find(list.begin(), list.end(), request) == list.end())
        list.push_back(request);
}

}  // namespace

std::vector<CodeRequest> codeRequests(const TCodes &codes)
{
    std::vector<CodeRequest> all;
    for (const TCodeDef &def : codes.Defs())
        addOnce(all, requestOf(def));
    // A code of any message of a mode is read from the reply to any request of that mode.
    std::erase_if(all, [&](const CodeRequest &r) {
        // Requests (1, none), (1, 0) and (1, 2) leave (1, 0) and (1, 2). With no numbered message
        // for its mode, (1, none) stays.
        return !r.second && std::any_of(all.begin(), all.end(), [&](const CodeRequest &other) {
                   return other.first == r.first && other.second;
               });
    });
    return all;
}

CodeOutputs::CodeOutputs(TCodes codes, Clock::time_point start)
    : codes_(std::move(codes)), start_(start)
{
    // Uses the member, because the parameter `codes` was already moved from in the initialiser
    // list.
    track_.Reset(codes_);
}

void CodeOutputs::observe(const TAldl &link)
{
    // Without definitions there is nothing to track, so the reply is not even taken apart.
    if (codes_.Empty())
        return;
    // The step a log read back takes too, so both see the same codes.
    if (const std::optional<TReplyParts> parts = PassedReplyParts(link))
        observe(*parts, std::chrono::duration<double>(Clock::now() - start_).count());
}

void CodeOutputs::observe(const TReplyParts &parts, double seconds)
{
    track_.Observe(codes_, parts.Mode, parts.Message, parts.Data, seconds);
}

std::vector<std::string> CodeOutputs::watchRows(int) const
{
    std::vector<std::string> rows;
    if (codes_.Empty())
        return rows;
    // These are positions in Defs(), and the same position in States() belongs to the same code.
    const std::vector<std::size_t> set = track_.SetNow();
    if (set.empty()) {
        rows.push_back("No trouble code set");
        return rows;
    }
    // As wide as the profile's longest code (P0155), so rows keep their columns as codes come and go.
    int width = 4;
    for (const TCodeDef &def : codes_.Defs())
        width = std::max(width, static_cast<int>(def.Name().size()));
    rows.push_back(Format("%-*s  First seen  Trouble code set", width, "Code"));
    for (const std::size_t i : set) {
        const TCodeDef &def = codes_.Defs()[i];
        const std::optional<double> &first = track_.States()[i].FirstSeen;
        const std::string since = first ? Format("%.1f s", *first) : std::string("--");
        // The 10 is the length of the heading "First seen", so at width 4 code 14 seen after 3.2 s
        // gives "  14       3.2 s  " and then its text.
        rows.push_back(Format("%*s  %10s  ", width, def.Name().c_str(), since.c_str()) + ShownText(def.Text));
    }
    return rows;
}

std::vector<CodeRequest> CodeOutputs::unanswered() const
{
    // One unread code is enough to list its request; several unread codes of the same request list
    // it once.
    std::vector<CodeRequest> missing;
    for (std::size_t i = 0; i < codes_.Size(); ++i)
        if (!track_.States()[i].Read)
            addOnce(missing, requestOf(codes_.Defs()[i]));
    return missing;
}

void printCodes(const TCodes &codes, const std::vector<std::size_t> &set, std::ostream &out)
{
    for (const std::size_t i : set)
        out << codes.Defs()[i].Name() << ' ' << ShownText(codes.Defs()[i].Text) << '\n';
    out.flush();
}

std::vector<StreamItem> streamItems(const Lines &macros, const Lines &words, const std::string &streamMacro)
{
    const auto line = std::find_if(macros.begin(), macros.end(),
                                   [&](const std::string &l) { return SameText(LineName(l), streamMacro); });
    std::vector<StreamItem> found;
    if (line == macros.end())
        return found;
    std::vector<std::string> items;
    // The whole line is compiled first because the loop below stops at the first bad item and
    // would otherwise return the good items before it. Masking turns "Silence,(ALDL,Msg0)" into
    // "Silence,(ALDL~Msg0)", which splits into two items; the loop then puts the inner comma back.
    try {
        TMacro whole;   // a macro that does not compile gives nothing
        whole.Compile({*line}, words);
        // The compiler's own split: commas inside brackets belong to their item.
        items = SplitCommaList(TMacro::MaskSeparators(line->substr(line->find('=') + 1), ',', '~'));
    } catch (const EMacro &) {
        return found;
    }
    for (const std::string &masked : items) {
        const std::string text = TMacro::MaskSeparators(masked, '~', ',');
        TMacro one;
        try {
            one.Compile({"Item=" + text}, words);
        } catch (const EMacro &) {
            break;   // the restart mark
        }
        one.Select(0);
        // frame[2] is the mode and frame[3] the first data byte. A frame under three bytes has no
        // mode and ends the list, keeping the items found so far; one of exactly three leaves the
        // message empty.
        uint8_t frame[AldlBufSize];
        const int32_t n = one.BuildFrame(frame, 0, 0);
        if (n < 3)
            break;
        StreamItem item;
        // "Silence:3" is kept as "Silence", with the 3 taken from the compiled item. Without a
        // colon, find gives npos and the whole text stays.
        item.text = text.substr(0, text.find(':'));
        item.iterations = one.Items[0][0].Iters;
        item.mode = frame[2];
        if (n > 3)
            item.message = frame[3];
        found.push_back(std::move(item));
    }
    return found;
}

std::vector<CodesStep> codesSteps(const std::vector<StreamItem> &stream, const std::vector<CodeRequest> &requests)
{
    std::vector<CodesStep> steps;
    for (const StreamItem &item : stream) {
        // Only the mode is compared, so a request of that mode for another message ends the
        // lead-in too. An endless item also ends it, as the steps after it would never get their
        // turn.
        const bool carriesCodes = std::any_of(requests.begin(), requests.end(),
                                              [&](const CodeRequest &r) { return r.first == item.mode; });
        if (carriesCodes || item.iterations == 0)
            break;
        steps.push_back({item.text + (item.iterations == 1 ? "" : ":" + std::to_string(item.iterations)), {}});
    }
    for (const CodeRequest &request : requests) {
        // The whole stream is searched, not just the lead-in. Request (1, none) takes the first
        // item of mode 1 whatever its message, while (1, 2) needs message 2. The item's text goes
        // in without its count, so it is asked once.
        const auto own = std::find_if(stream.begin(), stream.end(), [&](const StreamItem &item) {
            return item.mode == request.first && (!request.second || item.message == request.second);
        });
        if (own != stream.end()) {
            steps.push_back({own->text, request});
            continue;
        }
        // Mode 1 with message 2 becomes "($01,$02)", and without a message "($01)".
        std::string literal = Format("($%02X", request.first);
        if (request.second)
            literal += Format(",$%02X", *request.second);
        steps.push_back({literal + ")", request});
    }
    return steps;
}

std::string codesMacro(const std::vector<StreamItem> &stream, const std::vector<CodeRequest> &requests)
{
    std::string macro = "Codes=";
    const std::vector<CodesStep> steps = codesSteps(stream, requests);
    for (std::size_t i = 0; i < steps.size(); ++i)
        macro += (i ? "," : "") + steps[i].text;
    return macro;
}

std::string codesChangeTheModule(TMacro &compiled, const std::vector<CodesStep> &steps, const TCodes &codes,
                                 const std::string &streamMacro)
{
    const std::optional<TChangingStep> changing = FirstChangingStep(compiled, 0);
    if (!changing)
        return {};
    // Item and Iteration count from 0, the text from 1: item 0 is "step 1". An item beyond `steps`
    // is named by its number alone.
    const auto item = static_cast<std::size_t>(changing->Item);
    std::string step = "step " + std::to_string(item + 1);
    std::string from;
    if (item < steps.size()) {
        step += ", \"" + steps[item].text + "\"";
        if (const std::optional<CodeRequest> &request = steps[item].request) {
            // A code without a message also matches, since codeRequests folds it into the numbered
            // requests of its mode. So (1, 2) may be traced to a code that names only mode 1.
            const auto def = std::find_if(codes.Defs().begin(), codes.Defs().end(), [&](const TCodeDef &d) {
                return requestOf(d) == *request || (d.Mode == request->first && !d.Message);
            });
            from = def != codes.Defs().end() ? " (the request for the code " + def->Name() +
                                                   " of the section [" + CodesSection + "])"
                                             : " (a request for codes)";
        } else {
            from = " (from the macro " + streamMacro + ", sent before the codes are asked)";
        }
    }
    // The first iteration goes unmentioned; Iteration 2 reads "at its iteration 3".
    if (changing->Iteration > 0)
        step += " at its iteration " + std::to_string(changing->Iteration + 1);
    return "--codes sends only requests that read, but " + step + from + " is " + ModeText(changing->Mode) +
           ", which may change the module; nothing was sent";
}

// The mode is hexadecimal but the message decimal: message 10 shows as 10 here and as $0A in the
// macro.
std::string requestText(const CodeRequest &request)
{
    std::string text = Format("mode $%02X", request.first);
    if (request.second)
        text += " message " + std::to_string(*request.second);
    return text;
}

}  // namespace brivano_run
