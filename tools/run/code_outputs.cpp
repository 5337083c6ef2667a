#include "code_outputs.h"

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
    return all;
}

CodeOutputs::CodeOutputs(TCodes codes, Clock::time_point start)
    : codes_(std::move(codes)), start_(start), read_(codes_.Size(), false)
{
    track_.Reset(codes_);
}

void CodeOutputs::observe(const TAldl &link)
{
    if (codes_.Empty())
        return;
    // The step a log read back takes too, so both see the same codes.
    const std::optional<TReplyParts> parts = PassedReplyParts(link);
    if (!parts)
        return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    if (!track_.Observe(codes_, parts->Mode, parts->Message, parts->Data, seconds))
        return;
    for (std::size_t i = 0; i < codes_.Size(); ++i)
        if (codes_.Defs()[i].Read(parts->Mode, parts->Message, parts->Data))
            read_[i] = true;
}

std::vector<std::string> CodeOutputs::watchRows(int) const
{
    std::vector<std::string> rows;
    if (codes_.Empty())
        return rows;
    const std::vector<std::size_t> set = track_.SetNow();
    if (set.empty()) {
        rows.push_back("No trouble code set");
        return rows;
    }
    rows.push_back("Code  First seen  Trouble code set");
    for (const std::size_t i : set) {
        const TCodeDef &def = codes_.Defs()[i];
        const std::optional<double> &first = track_.States()[i].FirstSeen;
        const std::string since = first ? Format("%.1f s", *first) : std::string("--");
        rows.push_back(Format("%4d  %10s  ", def.Number, since.c_str()) + ShownText(def.Text));
    }
    return rows;
}

std::vector<CodeRequest> CodeOutputs::unanswered() const
{
    std::vector<CodeRequest> missing;
    for (std::size_t i = 0; i < codes_.Size(); ++i)
        if (!read_[i])
            addOnce(missing, requestOf(codes_.Defs()[i]));
    return missing;
}

void printCodes(const TCodes &codes, const std::vector<std::size_t> &set, std::ostream &out)
{
    for (const std::size_t i : set)
        out << codes.Defs()[i].Number << ' ' << ShownText(codes.Defs()[i].Text) << '\n';
    out.flush();
}

std::vector<std::string> streamPreamble(const Lines &macros, const Lines &words, const std::string &streamMacro,
                                        const std::vector<CodeRequest> &requests)
{
    const auto line = std::find_if(macros.begin(), macros.end(),
                                   [&](const std::string &l) { return SameText(LineName(l), streamMacro); });
    std::vector<std::string> preamble;
    if (line == macros.end())
        return preamble;
    std::vector<std::string> items;
    try {
        TMacro whole;   // a macro that does not compile sends nothing
        whole.Compile({*line}, words);
        // The compiler's own split: commas inside brackets belong to their item.
        items = SplitCommaList(TMacro::MaskSeparators(line->substr(line->find('=') + 1), ',', '~'));
    } catch (const EMacro &) {
        return preamble;
    }
    for (const std::string &masked : items) {
        const std::string item = TMacro::MaskSeparators(masked, '~', ',');
        TMacro one;
        uint8_t frame[AldlBufSize];
        try {
            one.Compile({"Item=" + item}, words);
        } catch (const EMacro &) {
            break;   // the restart mark "*", or an item only its own macro reads
        }
        one.Select(0);
        if (one.BuildFrame(frame, 0, 0) < 3 ||
            std::any_of(requests.begin(), requests.end(), [&](const CodeRequest &r) { return r.first == frame[2]; }))
            break;
        preamble.push_back(item);
    }
    return preamble;
}

std::string codesMacro(const std::vector<std::string> &preamble, const std::vector<CodeRequest> &requests)
{
    std::string macro;
    for (const std::string &item : preamble)
        macro += (macro.empty() ? "" : ",") + item;
    for (const CodeRequest &request : requests) {
        macro += (macro.empty() ? "(" : ",(") + Format("$%02X", request.first);
        if (request.second)
            macro += Format(",$%02X", *request.second);
        macro += ")";
    }
    return "Codes=" + macro;
}

std::string requestText(const CodeRequest &request)
{
    std::string text = Format("mode $%02X", request.first);
    if (request.second)
        text += " message " + std::to_string(*request.second);
    return text;
}

}  // namespace brivano_run
