// The example profile's values against the simulator's data stream: every
// value read back is the one the engine model put into the stream.
#include "IniFile.h"
#include "Values.h"
#include "engine_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>

namespace {

TEST(ExampleValues, ReadEveryFieldOfTheSimulatorsDataStreamExactly)
{
    TValues values;
    ASSERT_NO_THROW(values.Compile(ReadValueLines(TIniFile(EXAMPLE_PROFILE))));

    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < values.Size(); ++i)
        column[values.Defs()[i].Name] = i;
    std::size_t named = 0;
    for (const auto &field : ecmsim::streamFields()) {
        if (field.name == "Counter")
            continue;   // not a value of the engine
        ++named;
        EXPECT_TRUE(column.contains(std::string(field.name))) << field.name;
    }
    EXPECT_EQ(values.Size(), named) << "every value of the profile is a field of the stream";

    // Three cycles of the drive and the warm-up into closed loop, with the
    // chatter silenced now and then.
    TValueRow row;
    std::map<std::string, std::pair<double, double>> range;
    for (int step = 0; step < 1800; ++step) {
        const double t = step * 0.1;
        const auto stream = ecmsim::dataStream(ecmsim::engineAt(t), static_cast<uint8_t>(step), step % 7 == 0);
        ASSERT_TRUE(values.Decode(1, std::nullopt, stream, row));
        for (const auto &field : ecmsim::streamFields()) {
            const auto at = column.find(std::string(field.name));
            if (at == column.end())
                continue;
            const double sent = field.value(stream);
            ASSERT_EQ(row[at->second], sent) << field.name << " at " << t << " s";
            auto [it, first] = range.try_emplace(at->first, sent, sent);
            it->second.first = std::min(it->second.first, sent);
            it->second.second = std::max(it->second.second, sent);
        }
    }
    // The comparison meant something: every value moved (the running bit excepted).
    for (const auto &[name, r] : range)
        if (name != "Running") {
            EXPECT_LT(r.first, r.second) << name << " never changed";
        }
}

TEST(ExampleValues, OtherModesCarryNoneOfThem)
{
    TValues values;
    values.Compile(ReadValueLines(TIniFile(EXAMPLE_PROFILE)));
    TValueRow row;
    const std::vector<uint8_t> block(64, 0x55);
    EXPECT_FALSE(values.Decode(2, std::nullopt, block, row));
}

} // namespace

namespace {

// The guide's table of messages: "| `line` | `message` |" rows after its
// "The messages a line can get" and the form of the example message.
TEST(GuideValues, EveryMessageTheGuideShowsIsTheOneGiven)
{
    std::ifstream in(USER_GUIDE);
    std::string line;
    bool inTable = false;
    int rows = 0;
    const std::regex row(R"(^\| `([^`]*)` \| [^`]*`([^`]*)`)");
    while (std::getline(in, line)) {
        if (line.starts_with("The messages a line can get"))
            inTable = true;
        else if (inTable && !line.empty() && !line.starts_with('|'))
            break;
        std::smatch m;
        if (!inTable || !std::regex_search(line, m, row))
            continue;
        ++rows;
        TValues values;
        try {
            values.Compile({m[1]});
            ADD_FAILURE() << "no error for " << m[1];
        } catch (const EValue &e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.starts_with("Line 0 - Value: "));
            EXPECT_NE(what.find("\rError: " + m[2].str()), std::string::npos) << what;
        }
    }
    EXPECT_EQ(rows, 13) << "the guide's table of messages was not found whole";
}

} // namespace
