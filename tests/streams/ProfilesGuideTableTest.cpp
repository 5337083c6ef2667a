// The user guide's "Which stream is my car" table against the shipped stream
// profiles: every profile has its rows, one per Car line, with the same
// engine code, VIN letter and years, and the device ID (and reply ID) its
// [ALDL] section gives; no row names a stream that is not shipped.  A car
// or ID changed in a profile fails here until the table says the same.
#include "Definition.h"
#include "IniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Trim(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string Unquoted(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '`'), s.end());
    return Trim(s);
}

std::vector<std::string> Split(const std::string &s, char at)
{
    std::vector<std::string> parts;
    std::istringstream in(s);
    for (std::string part; std::getline(in, part, at);)
        parts.push_back(Trim(part));
    return parts;
}

// One car as the table and the profiles both give it.
struct Car {
    std::string rpo, vin, years;
    auto operator<=>(const Car &) const = default;
};

void PrintTo(const Car &c, std::ostream *os) { *os << c.rpo << " VIN " << c.vin << " " << c.years; }

struct Stream {
    std::vector<Car> cars;
    std::vector<std::string> ids;   // each row's device ID cell
};

// The table's rows by stream: cells Engine ("5.0 L PFI LB9", the RPO code
// last), VIN, Years, Bodies, Stream, Side, Device ID, Data pin.
std::map<std::string, Stream> GuideTable()
{
    std::ifstream in(USER_GUIDE);
    std::map<std::string, Stream> table;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("## "))
            inSection = line.starts_with("## Which stream is my car");
        if (!inSection || !line.starts_with("| ") || line.find("`A") == std::string::npos)
            continue;
        std::vector<std::string> cells = Split(line.substr(1), '|');
        EXPECT_GE(cells.size(), 8u) << line;
        if (cells.size() < 8)
            continue;
        const std::vector<std::string> engine = Split(cells[0], ' ');
        Stream &s = table[Unquoted(cells[4])];
        s.cars.push_back({engine.empty() ? "" : engine.back(), cells[1], cells[2]});
        s.ids.push_back(Unquoted(cells[6]));
    }
    return table;
}

std::string Value(const TIniFile &ini, const char *section, const char *key)
{
    return ini.ReadString(section, key, "");
}

} // namespace

TEST(GuideTable, EveryShippedStreamHasItsCarsAndId)
{
    const std::map<std::string, Stream> table = GuideTable();
    ASSERT_FALSE(table.empty()) << "no table in " << USER_GUIDE;
    std::vector<std::string> shipped;
    for (const auto &e : std::filesystem::directory_iterator(STREAMS_SOURCE))
        if (e.path().extension() == ".ald")
            shipped.push_back(e.path().stem().string());
    std::sort(shipped.begin(), shipped.end());

    for (const std::string &name : shipped) {
        SCOPED_TRACE(name);
        const auto row = table.find(name);
        if (row == table.end()) {
            ADD_FAILURE() << "the guide's table has no row for stream " << name;
            continue;
        }
        const TProfileFile profile = LoadProfileFile(std::string(STREAMS_SOURCE) + "/" + name + ".ald");
        const TIniFile &ini = profile.Ini();
        std::vector<Car> cars;
        for (const auto &[key, value] : ini.ReadSectionValues("STREAM")) {
            if (!key.starts_with("Car") || key.size() == 3 ||
                key.find_first_not_of("0123456789", 3) != std::string::npos)
                continue;
            const std::vector<std::string> f = Split(value, ';');
            cars.push_back({f.size() > 0 ? f[0] : "", f.size() > 2 ? f[2] : "", f.size() > 3 ? f[3] : ""});
        }
        std::vector<Car> listed = row->second.cars;
        std::sort(cars.begin(), cars.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, cars) << "the rows' engine codes, VIN letters and years are not the profile's Car lines";

        const std::string messageId = Value(ini, "ALDL", "MessageID");
        const std::string replyId = Value(ini, "ALDL", "ReplyID");
        const std::string id = (messageId.empty() ? "$F4" : messageId) + (replyId.empty() ? "" : ", replies " + replyId);
        for (const std::string &cell : row->second.ids)
            EXPECT_EQ(cell, id);
    }
    for (const auto &[name, rows] : table)
        EXPECT_TRUE(std::binary_search(shipped.begin(), shipped.end(), name))
            << "the guide's table names " << name << ", which is not a shipped stream";
}
