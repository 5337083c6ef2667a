#pragma once
// What the tests of the shipped stream profiles share: a profile read whole
// as a front end reads it, its sections as lines, and the frames a macro
// sends.
#include "Aldl.h"
#include "Definition.h"
#include "IniFile.h"
#include "Values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace stream_fixture {

inline std::string ProfilePath(const std::string &name) { return std::string(STREAMS_SOURCE) + "/" + name + ".ald"; }

// Each profile read once, whole when it builds on another.
inline const TIniFile &Profile(const std::string &name)
{
    static std::map<std::string, std::unique_ptr<TProfileFile>> loaded;
    auto &slot = loaded[name];
    if (!slot)
        slot = std::make_unique<TProfileFile>(ProfilePath(name));
    return slot->Ini();
}

inline Lines Section(const TIniFile &ini, const char *section)
{
    Lines lines;
    ReadSectionIntoLines(ini, section, lines);
    return lines;
}

// The requests a macro sends, each with its checksum, up to `count` frames;
// none when the profile has no such macro.
inline std::vector<std::string> Frames(const TIniFile &ini, const std::string &macro, int count)
{
    TAldl link;
    link.Radix = 16;
    link.Macro->Compile(Section(ini, "MACROS"), Section(ini, "WORDS"));
    const int32_t id = IntOrDefault(ini.ReadString("ALDL", "MessageID", ""), -1);
    const int32_t base = IntOrDefault(ini.ReadString("ALDL", "BaseLength", ""), -1);
    const Lines names = Section(ini, "MACROS");
    int slot = -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (LineName(names[i]) == macro)
            slot = static_cast<int>(i);
    std::vector<std::string> frames;
    if (slot < 0)
        return frames;
    uint8_t buf[AldlBufSize];
    link.Macro->Select(slot);
    for (int32_t n = link.Macro->BuildFrame(buf, id, base); n > 0 && static_cast<int>(frames.size()) < count;
         n = link.Macro->NextFrame(buf, id, base))
        frames.push_back(link.BytesToText(buf, TAldl::AddChecksum(buf, n)));
    return frames;
}

inline std::vector<std::string> Frames(const std::string &name, const std::string &macro, int count)
{
    return Frames(Profile(name), macro, count);
}

// `cycle` over and over, `count` frames.
inline std::vector<std::string> Repeated(const std::vector<std::string> &cycle, std::size_t count)
{
    std::vector<std::string> frames;
    while (frames.size() < count)
        frames.push_back(cycle[frames.size() % cycle.size()]);
    return frames;
}

// The value `name` of a hand-worked reply of mode 1 to a request for
// `message` against what GM's formula gives: `want` none when the reply must
// not carry it; `within` the tolerance (0: the number itself).
inline void ExpectValue(const TValues &values, const std::string &profile, const std::string &name,
                        std::optional<uint8_t> message, const std::vector<uint8_t> &data, std::optional<double> want,
                        double within = 0)
{
    std::size_t at = values.Size();
    for (std::size_t i = 0; i < values.Size(); ++i)
        if (values.Defs()[i].Name == name)
            at = i;
    ASSERT_LT(at, values.Size()) << profile << " has no value " << name;
    TValueRow row;
    values.Decode(1, message, data, row);
    if (!want) {
        EXPECT_FALSE(row[at]) << profile << " " << name;
        return;
    }
    ASSERT_TRUE(row[at]) << profile << " " << name;
    EXPECT_NEAR(*row[at], *want, within > 0 ? within : 1e-9 * std::max(1.0, std::abs(*want))) << profile << " " << name;
}

} // namespace stream_fixture
