#pragma once
// The dashboard's settings file, in the user's config folder
// ($XDG_CONFIG_HOME/brivano/dashboard.ini): the port and its line settings
// under the same sections and keys as the window's Dashmere.ini, and the
// dashboard's own choices (profile, plots, span) in section "DASHBOARD".

#include "IniFile.h"
#include "SetupValues.h"

#include <QString>

#include <string>

class TDashSettings {
public:
    // The file in the config folder QStandardPaths names.
    static QString DefaultPath();

    explicit TDashSettings(const QString &path = DefaultPath());
    const QString &Path() const { return FilePath; }

    // The profile's values with this file's port settings, by the window's rules.
    TSetupValues Load(const std::string &profilePath) const;
    // The port settings of `values`; throws std::runtime_error when the file
    // cannot be written.
    void Save(const TSetupValues &values);

    QString Read(const char *key) const;
    // False when the file cannot be written.
    bool Write(const char *key, const QString &value);

private:
    bool MakeFolder() const;
    QString FilePath;
    mutable TIniFile File;
};
