/*
 * Rewrites a compile error to point into the profile file, by taking the entry's kind and name
 * from the message and asking the profile for that key's line in the matching section.
 */
#include "ProfileLines.h"

#include "Codes.h"
#include "ReplyLengths.h"
#include "Values.h"

#include <cstddef>

std::string WithFileLine(const std::string &message, const TIniFile &profile, const std::string &fileName,
                         bool converted)
{
    // "Line N - Kind: Name\r..." as LineErrorHead writes it.
    static const std::pair<const char *, const char *> Kinds[] = {
        {"Value", ValuesSection}, {"Code", CodesSection}, {"Length", LengthsSection}};
    const std::string lead = "Line ";
    const std::size_t dash = message.find(" - ");
    const std::size_t end = message.find('\r');
    if (message.compare(0, lead.size(), lead) != 0 || dash == std::string::npos || end == std::string::npos ||
        dash > end || message.find_first_not_of("0123456789", lead.size()) != dash)
        return fileName + ": " + message;
    const std::string head = message.substr(dash + 3, end - dash - 3);   // "Value: MAP"
    for (const auto &[kind, section] : Kinds) {
        const std::string prefix = std::string(kind) + ": ";
        if (head.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string name = head.substr(prefix.size());
        // A converted definition has no lines in the file, so the profile is not asked; a key that
        // is not found likewise leaves the number out.
        const std::optional<std::size_t> line = converted ? std::nullopt : profile.KeyLine(section, name);
        // Everything after the dash is kept, including the text that follows the first carriage
        // return.
        return fileName + (line ? " line " + std::to_string(*line) : std::string()) + " - " + message.substr(dash + 3);
    }
    return fileName + ": " + message;
}
