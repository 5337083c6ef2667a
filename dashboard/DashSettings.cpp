/*
 * Keeps the dashboard's choices in one ini file and combines that file with a profile into the
 * setup a run needs. Single choices and units share one section, while each profile key has a
 * layout section of its own. Methods that write make the folder first, so the first save works on
 * a fresh account.
 */
#include "DashSettings.h"

#include "Definition.h"
#include "Gui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
constexpr const char *Section = "DASHBOARD";

std::string Local(const QString &path) { return QFile::encodeName(path).toStdString(); }
} // namespace

QString TDashSettings::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/brivano/dashboard.ini");
}

TDashSettings::TDashSettings(const QString &path) : FilePath(path), File(Local(path)) {}

// The profile is first read as one that may need converting. If that fails as a definition, its
// plain ini text is used, so the setup values still come back; other errors go on to the caller.
TSetupValues TDashSettings::Load(const std::string &profilePath) const
{
    TSetupValues values;
    try {
        values.Load(LoadProfileFile(profilePath).Ini(), File);   // a definition (.adx, .ads) too
    } catch (const EDefinition &) {
        values.Load(TIniFile(profilePath), File);   // refused where the profile is opened
    }
    return values;
}

// Also true when the folder already exists, so it can be called before each write.
bool TDashSettings::MakeFolder() const { return QDir().mkpath(QFileInfo(FilePath).absolutePath()); }

void TDashSettings::Save(const TSetupValues &values)
{
    MakeFolder();
    values.SaveSettings(File);
}

QString TDashSettings::Read(const char *key) const { return Gui::FromStd(File.ReadString(Section, key, "")); }

bool TDashSettings::Write(const char *key, const QString &value)
{
    // If the folder cannot be made the write is not tried, and the result is false either way.
    return MakeFolder() && File.WriteString(Section, key, Gui::ToStd(value));
}

TDashLayout TDashSettings::ReadLayout(const std::string &profileKey, const TValues &values) const
{
    return LayoutFromEntries(File.ReadSectionValues(LayoutSection(profileKey)), values);
}

bool TDashSettings::WriteLayout(const std::string &profileKey, const TDashLayout &layout)
{
    // The whole section is replaced, so entries of an earlier layout do not linger beside the new
    // ones.
    return MakeFolder() && File.ReplaceSection(LayoutSection(profileKey), LayoutEntries(layout));
}

// Case is ignored, so "f" also gives Fahrenheit. A missing or unknown text leaves the default of
// TUnitChoice.
TUnitChoice TDashSettings::Units() const
{
    TUnitChoice units;
    if (Read("Temperature").compare(QStringLiteral("F"), Qt::CaseInsensitive) == 0)
        units.Temperature = TTemperatureUnit::Fahrenheit;
    if (Read("Speed").compare(QStringLiteral("mph"), Qt::CaseInsensitive) == 0)
        units.Speed = TSpeedUnit::Mph;
    return units;
}

bool TDashSettings::WriteUnits(const TUnitChoice &units)
{
    // Units tests only for "F" and "mph", so these two spellings must match it; "C" and "km/h" are
    // read back as the defaults.
    return MakeFolder() &&
           File.WriteStrings(Section, {{"Temperature", units.Temperature == TTemperatureUnit::Fahrenheit ? "F" : "C"},
                                       {"Speed", units.Speed == TSpeedUnit::Mph ? "mph" : "km/h"}});
}
