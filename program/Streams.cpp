/*
 * Finds stream profiles on disk, reads their [STREAM] sections and orders them for display.
 * StreamFolders works out where to look, ProfileFiles lists each folder, and ReadProfile turns a
 * file into a TStreamProfile with its cars. ListStreams and FindStream go through the folders in
 * the order given, so an earlier folder takes precedence. CarRows and StreamsWithoutCars then
 * return pointers into the caller's vector, which must stay alive and unchanged, not even
 * re-sorted, while they are in use.
 */
#include "Streams.h"

#include "Common.h"
#include "IniFile.h"
#include "Platform.h"
#include "Utf8Path.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace {

constexpr const char *InstalledFolder = "share/brivano/streams";

// Whether `path` lies inside `folder` (both made absolute and normal).
bool Inside(const fs::path &path, const fs::path &folder)
{
    const fs::path p = path.lexically_normal();
    const fs::path f = folder.lexically_normal();
    // Compares whole path components, so /b/build2 is not inside /b/build. A folder written with a
    // trailing slash ends in an empty component, which the second half of the return accepts as a
    // match.
    const auto fEnd = std::mismatch(f.begin(), f.end(), p.begin(), p.end()).first;
    return fEnd == f.end() || (std::next(fEnd) == f.end() && fEnd->empty());
}

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The number of a car line's key ("Car12" gives 12); none for other keys.
std::optional<int> CarNumber(std::string_view key)
{
    key = Trimmed(key);
    // Four characters are the least that can hold "Car" and a digit.
    if (key.size() < 4 || !SameText(key.substr(0, 3), "Car"))
        return std::nullopt;
    int n = 0;
    for (const char c : key.substr(3)) {
        // The bound is tested before the multiplication: 99999 may still take one digit, giving at
        // most 999999, and a further digit rejects the key, so n cannot overflow.
        if (c < '0' || c > '9' || n > 99999)
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Read from the file itself: [STREAM] is never taken from a base profile,
// and resolving a base looks the streams up again by name.
TStreamProfile ReadProfile(const fs::path &file)
{
    const TIniFile ini(Utf8OfPath(file));
    TStreamProfile p;
    p.Name = ini.ReadString(StreamSection, "Name", "");
    // A profile without a stated name goes by its file name without the extension.
    if (p.Name.empty())
        p.Name = Utf8OfPath(file.stem());
    p.Engines = ini.ReadString(StreamSection, "Engines", "");
    p.Years = ini.ReadString(StreamSection, "Years", "");
    p.Side = ReadStreamSide(ini.ReadString(StreamSection, "Side", ""));
    std::vector<std::pair<int, TCar>> cars;
    for (const auto &[key, value] : ini.ReadSectionValues(StreamSection))
        if (const std::optional<int> n = CarNumber(key); n && !Trimmed(value).empty())
            cars.emplace_back(*n, ReadCar(value));
    // Sorts by number, not by text, so Car2 comes before Car10; cars that share a number keep the
    // order in which the section gave them.
    std::stable_sort(cars.begin(), cars.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &[n, car] : cars)
        p.Cars.push_back(std::move(car));
    p.Path = Utf8OfPath(file);
    return p;
}

// The displacement a car's engine text starts with ("4.3 L TBI" gives 4.3,
// whatever the locale); engines without one sort after every engine with one.
double Displacement(const std::string &engine)
{
    double litres = 0;
    // from_chars skips no leading blanks, so this counts on the trimming in ReadCar. Text such as
    // "V6" fails to parse and gets 1e9, which sorts last.
    const auto [end, ec] = std::from_chars(engine.data(), engine.data() + engine.size(), litres);
    return ec != std::errc() || litres <= 0 ? 1e9 : litres;
}

int SideRank(TStreamSide side)
{
    switch (side) {
    case TStreamSide::Engine: return 0;
    case TStreamSide::Transmission: return 1;
    case TStreamSide::Unstated: break;
    }
    return 2;
}

std::vector<fs::path> ProfileFiles(const std::string &folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code forms do not throw: a folder that is missing or unreadable gives an empty
    // list, and an error midway ends the listing with what was found so far.
    for (fs::directory_iterator it(PathOfUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &p = it->path();
        std::error_code fileEc;
        if (SameText(p.extension().string(), ".ald") && it->is_regular_file(fileEc))
            files.push_back(p);
    }
    // Directory order is unspecified. Sorting makes it repeatable which of two profiles with the
    // same name in a folder is met first and so wins.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

const char *SideName(TStreamSide side)
{
    switch (side) {
    case TStreamSide::Engine: return "engine";
    case TStreamSide::Transmission: return "transmission";
    case TStreamSide::Unstated: break;
    }
    return "";
}

TStreamSide ReadStreamSide(std::string_view text)
{
    text = Trimmed(text);
    if (SameText(text, "engine"))
        return TStreamSide::Engine;
    if (SameText(text, "transmission"))
        return TStreamSide::Transmission;
    return TStreamSide::Unstated;
}

TCar ReadCar(std::string_view text)
{
    TCar car;
    std::string *const fields[] = {&car.Code, &car.Engine, &car.Vin, &car.Years, &car.Bodies};
    // Fields are separated by semicolons, in the order of the array above. "A; 4.3 L; Z; 1992-93;
    // C; note" gives bodies "C; note", and a line that ends early leaves the remaining fields
    // empty.
    for (std::size_t i = 0; i < 5; ++i) {
        // The bodies take the rest: GM's notes after them stay with them.
        const std::size_t end = i == 4 ? std::string_view::npos : text.find(';');
        *fields[i] = std::string(Trimmed(text.substr(0, end)));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return car;
}

int FirstYear(std::string_view years)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto at = std::find_if(years.begin(), years.end(), digit);
    int year = 0, digits = 0;
    // Reads the first run of digits, at most four: "1992-93" gives 1992 and "92-93" gives 1992 by
    // way of the two-digit rule. No digits, or a run of one or three, gives 0, which sorts ahead
    // of real years.
    for (auto it = at; it != years.end() && digit(*it) && digits < 4; ++it, ++digits)
        year = year * 10 + (*it - '0');
    return digits == 2 ? 1900 + year : digits == 4 ? year : 0;
}

std::vector<std::string> StreamFolders(const std::string &exePath)
{
    std::vector<std::string> folders;
    std::error_code ec;
    const fs::path exe = fs::absolute(PathOfUtf8(exePath), ec);
    if (ec)
        return folders;
#ifdef BRIVANO_BUILD_DIR
    // Programs in the build tree use its copy of the source tree's profiles.
    if (Inside(exe, BRIVANO_BUILD_DIR))
        folders.push_back((fs::path(BRIVANO_BUILD_DIR) / InstalledFolder).string());
#endif
    // Goes up from the program's folder to its parent: for /usr/bin/tool the profiles are looked
    // for under /usr. The build tree's folder, when it applies, was added before and so takes
    // precedence.
    folders.push_back(Utf8OfPath((exe.parent_path().parent_path() / InstalledFolder).lexically_normal()));
    // A folder that does not exist or cannot be examined is dropped here, so callers may get an
    // empty list.
    std::erase_if(folders, [](const std::string &f) {
        std::error_code e;
        return !fs::is_directory(PathOfUtf8(f), e);
    });
    return folders;
}

std::vector<std::string> StreamFolders()
{
    const std::string exe = platform::ExecutablePath();
    return exe.empty() ? std::vector<std::string>() : StreamFolders(exe);
}

std::vector<TStreamProfile> ListStreams(const std::vector<std::string> &folders)
{
    std::vector<TStreamProfile> found;
    for (const std::string &folder : folders)
        for (const fs::path &file : ProfileFiles(folder)) {
            TStreamProfile p = ReadProfile(file);
            // The first profile with a name hides later ones, ignoring case, whether they lie in a
            // later folder or further on in the same one.
            const bool hidden = std::any_of(found.begin(), found.end(),
                                            [&](const TStreamProfile &q) { return SameText(q.Name, p.Name); });
            if (!hidden)
                found.push_back(std::move(p));
        }
    std::sort(found.begin(), found.end(),
              [](const TStreamProfile &a, const TStreamProfile &b) { return UpperCase(a.Name) < UpperCase(b.Name); });
    return found;
}

std::optional<TStreamProfile> FindStream(std::string_view name, const std::vector<std::string> &folders)
{
    for (const std::string &folder : folders)
        for (const fs::path &file : ProfileFiles(folder)) {
            // The file name is tried before the stated name, but file by file: an earlier file
            // whose stated name matches wins over a later one whose file name does. Hidden
            // profiles are not filtered as in ListStreams, so one can still be found by its file
            // name.
            if (SameText(Utf8OfPath(file.stem()), name))
                return ReadProfile(file);
            TStreamProfile p = ReadProfile(file);
            if (SameText(p.Name, name))
                return p;
        }
    return std::nullopt;
}

// An engine is its code and displacement: GM's index names its fuel system
// in several ways ("4.3 L", "4.3 L TBI").
bool SameEngine(const TCar &a, const TCar &b)
{
    // Two engines without a readable displacement both count as 1e9 and so are the same when their
    // codes agree.
    return SameText(a.Code, b.Code) && Displacement(a.Engine) == Displacement(b.Engine);
}

std::vector<TCarRow> CarRows(const std::vector<TStreamProfile> &streams)
{
    std::vector<TCarRow> rows;
    for (const TStreamProfile &s : streams)
        for (const TCar &car : s.Cars)
            rows.push_back({&s, &car});
    const auto key = [](const TCarRow &r) {
        // The tuple sets the order of the rows: displacement, code, first year, the full years
        // text, side, then stream name. FirstYear comes before the text so that "92" and "1993"
        // sort as years rather than as strings.
        return std::make_tuple(Displacement(r.Car->Engine), UpperCase(r.Car->Code), FirstYear(r.Car->Years),
                               UpperCase(r.Car->Years), SideRank(r.Stream->Side), UpperCase(r.Stream->Name));
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const TCarRow &a, const TCarRow &b) { return key(a) < key(b); });
    return rows;
}

std::vector<const TStreamProfile *> StreamsWithoutCars(const std::vector<TStreamProfile> &streams)
{
    std::vector<const TStreamProfile *> found;
    // These are the streams that get no row from CarRows, so the two results together cover the
    // whole vector.
    for (const TStreamProfile &s : streams)
        if (s.Cars.empty())
            found.push_back(&s);
    return found;
}

void SortBySide(std::vector<TStreamProfile> &streams)
{
    // Moves the elements themselves, so pointers taken earlier by CarRows or StreamsWithoutCars
    // would then refer to other streams.
    std::stable_sort(streams.begin(), streams.end(), [](const TStreamProfile &a, const TStreamProfile &b) {
        return std::make_pair(SideRank(a.Side), UpperCase(a.Name)) < std::make_pair(SideRank(b.Side), UpperCase(b.Name));
    });
}
