/*
 * Turns the command line's choice of data stream into a source, or into null when neither a replay
 * nor a stream is asked for. A profile's name is resolved to a path, the file is loaded, and its
 * message values go into the caller's options before the stream is built from them. A caller that
 * needs the final IDs or base length must therefore read the options after makeStreamSource
 * returns.
 */
#include "stream_setup.h"

#include "Codes.h"
#include "Common.h"
#include "Definition.h"
#include "IniFile.h"
#include "SetupValues.h"
#include "Streams.h"
#include "profile_stream.h"
#include "replay_stream.h"

namespace ecmsim {

std::string streamProfilePath(const std::string& name)
{
    // Handed back as it stands, without checking that the file is there: "demo.ald" is a path,
    // while "demo" is looked up among the profiles.
    if (name.find('/') != std::string::npos || name.ends_with(".ald") || IsDefinitionFile(name))
        return name;
    if (const auto found = FindStream(name))
        return found->Path;
    std::string names;
    for (const TStreamProfile& p : ListStreams())
        names += (names.empty() ? "" : ", ") + p.Name;
    throw UsageError("no stream profile named \"" + name + "\"" +
                     (names.empty() ? std::string(" (none is installed)") : " (there are " + names + ")"));
}

std::unique_ptr<StreamSource> makeStreamSource(Options& options, std::ostream& log)
{
    // A replay wins when a stream is set too, and returns before the profile steps below touch the
    // options.
    if (!options.replayPath.empty())
        return std::make_unique<ReplayStream>(options.replayPath, options.replyId.value_or(options.id), options.base,
                                              log);
    if (options.streamName.empty())
        return nullptr;

    const std::string path = streamProfilePath(options.streamName);
    // The lambda lets `loaded` be initialised in one step while a definition error is rethrown as
    // a ProfileError that names the path.
    TProfileFile loaded = [&] {
        try {
            return LoadProfileFile(path);
        } catch (const EDefinition& e) {
            throw ProfileError("cannot use " + path + ": " + e.what());
        }
    }();
    // What the definition does not carry: counted, told one by one with --verbose.
    if (options.verbose)
        for (const std::string& note : loaded.Notes())
            log << "brivano-ecmsim: " << path << ": " << note << std::endl;
    else if (!loaded.Notes().empty())
        log << "brivano-ecmsim: " << path << ": " << loaded.Notes().size()
            << (loaded.Notes().size() == 1 ? " note" : " notes")
            << " of what the file holds and a profile does not (--verbose or brivano-run --convert shows them)"
            << std::endl;
    const TIniFile& profile = loaded.Ini();
    // The module answers what the profile's requests carry.
    const auto byteKey = [&](const SetupKey& key, std::uint8_t& into) {
        // A key the profile lacks takes its default. `into` is written only after the range check,
        // so 255 is stored, while 256 throws and leaves the option as it was.
        const std::string text = profile.ReadString("ALDL", key.Key, key.Default);
        std::int32_t v;
        if (!ParseNumberText(text, v) || v < 0 || v > 255)
            throw ProfileError(path + ": the " + key.Key + " \"" + text + "\" is no number from 0 to 255");
        into = static_cast<std::uint8_t>(v);
    };
    if (!options.idGiven)
        byteKey(SetupKeys::MsgId, options.id);
    if (!options.baseGiven)
        byteKey(SetupKeys::BaseLen, options.base);
    // Replies from the profile's ReplyID, unless --id or --reply-id say otherwise.
    if (!options.replyId && !options.idGiven &&
        !profile.ReadString("ALDL", SetupKeys::ReplyId.Key, SetupKeys::ReplyId.Default).empty()) {
        // byteKey needs a plain byte to write to, so the optional is set only once the text has
        // passed. An empty ReplyID leaves it unset.
        std::uint8_t replyId = 0;
        byteKey(SetupKeys::ReplyId, replyId);
        options.replyId = replyId;
    }
    std::vector<int> codes;
    for (const std::string& text : options.codes) {
        const std::optional<int> key = CodeKey(text);
        if (!key)
            throw UsageError("--code " + text + ": not a code: a number (14) or one GM prints with a letter (P0155)");
        codes.push_back(*key);
    }
    // Built last, since it takes the ID, base and reply ID settled above.
    auto stream = std::make_unique<ProfileStream>(path, options.id, options.base, codes, options.replyId);
    if (options.verbose) {
        std::string names;
        for (const std::string& n : stream->unmodelled())
            names += (names.empty() ? "" : ", ") + n;
        if (!names.empty())
            log << "brivano-ecmsim: the engine model has nothing for " << names
                << "; each is sent as near 0 as its formula gets" << std::endl;
    }
    return stream;
}

}  // namespace ecmsim
