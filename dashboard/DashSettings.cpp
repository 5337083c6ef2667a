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

bool TDashSettings::MakeFolder() const { return QDir().mkpath(QFileInfo(FilePath).absolutePath()); }

void TDashSettings::Save(const TSetupValues &values)
{
    MakeFolder();
    values.SaveSettings(File);
}

QString TDashSettings::Read(const char *key) const { return Gui::FromStd(File.ReadString(Section, key, "")); }

bool TDashSettings::Write(const char *key, const QString &value)
{
    return MakeFolder() && File.WriteString(Section, key, Gui::ToStd(value));
}
