#pragma once
// The dashboard's settings file, in the user's config folder
// ($XDG_CONFIG_HOME/brivano/dashboard.ini): the port and its line settings
// under the same sections and keys as the window's Dashmere.ini, and the
// dashboard's own choices (profile, plots, span, units) in section
// "DASHBOARD", and each profile's gauges in a section "LAYOUT <profile>".

#include "GaugeModel.h"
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

    // The gauges of a profile (`profileKey`: a stream's name or a file's
    // path), each in a section of its own; the defaults of its values when
    // none was saved.  False when the file cannot be written.
    TDashLayout ReadLayout(const std::string &profileKey, const TValues &values) const;
    bool WriteLayout(const std::string &profileKey, const TDashLayout &layout);
    // The units values are shown in, for every profile.
    TUnitChoice Units() const;
    bool WriteUnits(const TUnitChoice &units);

    QString Read(const char *key) const;
    // False when the file cannot be written.
    bool Write(const char *key, const QString &value);

private:
    bool MakeFolder() const;
    QString FilePath;
    mutable TIniFile File;
};
