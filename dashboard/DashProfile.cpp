// The window: the profile and the port chosen, and the plots' layout kept.

#include "DashWindow.h"
#include "DashWindowParts.h"
#include "DeskViews.h"
#include "FindEngine.h"

#include "Definition.h"
#include "Gui.h"
#include "Plot.h"
#include "PortAccess.h"
#include "ProfileLines.h"
#include "Streams.h"
#include "Tiles.h"

#include <QComboBox>
#include <QFileInfo>
#include <QTableWidget>

using namespace DashParts;

void TDashWindow::FillProfiles()
{
    // Filling is raised while the box is rebuilt, so that selection changes made here can be told
    // from the user's own.
    Filling = true;
    // By the cars the streams are for, grouped by engine and year.
    FillStreamChoice(cbProfile, Streams, ProfilePath.empty() ? QString() : FromLocal(ProfilePath), ProfileLabel);
    Filling = false;
}

// The choice is saved only once the profile has loaded, so a broken one is not remembered. Writing
// one of the keys Stream and Profile empties the other, as ChooseProfileFile does the other way
// round, so at most one names the profile to use.
bool TDashWindow::ChooseStream(const QString &name)
{
    const std::optional<TStreamProfile> found = FindStream(Gui::ToStd(name), StreamFolders());
    if (!found) {
        QStringList names;
        for (const TStreamProfile &s : Streams)
            names << Gui::FromStd(s.Name);
        Gui::ShowError(this, QStringLiteral("There is no stream profile called \"%1\" (%2)")
                                 .arg(name, names.isEmpty() ? QStringLiteral("none are installed")
                                                            : QStringLiteral("there are ") + names.join(QStringLiteral(", "))));
        return false;
    }
    if (!LoadProfile(found->Path, StreamLabel(*found)))
        return false;
    Settings.Write("Stream", Gui::FromStd(found->Name));
    Settings.Write("Profile", QString());
    return true;
}

// Years and engines are added only when known, each after two spaces: a name "A" with years "1990"
// and no engines gives "A  1990".
QString TDashWindow::StreamLabel(const TStreamProfile &stream)
{
    QString label = Gui::FromStd(stream.Name);
    if (!stream.Years.empty())
        label += QStringLiteral("  ") + Gui::FromStd(stream.Years);
    if (!stream.Engines.empty())
        label += QStringLiteral("  ") + Gui::FromStd(stream.Engines);
    return label;
}

bool TDashWindow::ChooseProfileFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        Gui::ShowError(this, QStringLiteral("Cannot read the profile %1").arg(path));
        return false;
    }
    if (!LoadProfile(Local(info.absoluteFilePath()), info.fileName()))
        return false;
    // The absolute path is stored so that the setting still works when the program is started from
    // another folder.
    Settings.Write("Profile", info.absoluteFilePath());
    Settings.Write("Stream", QString());
    return true;
}

// The profile is read and compiled into local objects first, and the members are replaced only
// when all of it succeeded. A faulty profile therefore leaves the one in use, with its session or
// drive, untouched.
bool TDashWindow::LoadProfile(const std::string &path, const QString &label)
{
    if (Running())
        return false;
    Lines lines, codeLines;
    auto values = std::make_unique<TValues>();
    auto codes = std::make_unique<TCodes>();
    const bool read = Gui::Guard(this, [&] {
        const TProfileFile loaded(path);   // a definition (.adx, .ads) read as a profile
        const TIniFile &profile = loaded.Ini();
        // The compilers count lines within a section; the box names the file and its line.
        try {
            lines = ReadValueLines(profile);
            values->Compile(lines);
            codeLines = ReadCodeLines(profile);
            codes->Compile(codeLines);
            (void)ReadReplyLengths(profile);   // refused here rather than at Connect
        } catch (const EValue &e) {
            throw std::runtime_error(WithFileLine(e.what(), profile, path, loaded.Converted()));
        } catch (const ECode &e) {
            throw std::runtime_error(WithFileLine(e.what(), profile, path, loaded.Converted()));
        } catch (const ELength &e) {
            throw std::runtime_error(WithFileLine(e.what(), profile, path, loaded.Converted()));
        }
    });
    if (!read) {
        FillProfiles();   // back to the profile in use
        return false;
    }
    // The path is copied now because LeaveDrive clears DrivePath.
    const QString reopen = Drive ? DrivePath : QString();
    LeaveDrive();
    ProfilePath = path;
    ProfileLabel = label;
    ValueLines = std::move(lines);
    CodeLines = std::move(codeLines);
    // The session was built with a pointer to the old codes, so it goes before Troubles is
    // replaced.
    Session.reset();
    Plots->SetSource(nullptr, TPlotArea::TMode::Live);
    Named = std::move(values);
    Troubles = std::move(codes);
    grpCodes->setVisible(!Troubles->Empty());
    ShowCodes(TBoard(0, Troubles.get()));   // none read yet
    Tiles->SetValues(*Named);
    ShowGauges();   // this profile's own, or its defaults
    // SavedLayout looks names up in Named, so the new values must already be in place here.
    Plots->SetValues(*Named, SavedLayout());
    Desk->ProfileChanged();
    FillProfiles();
    setWindowTitle(QStringLiteral("%1 - Brivano Dashboard").arg(label));
    ShowIdle();
    // If the drive cannot be read again, LoadDrive has dealt with it and the window stays without
    // a drive. The profile itself is loaded, so the result is still true.
    if (!reopen.isEmpty())
        LoadDrive(reopen);   // the drive read again with this profile's values
    return true;
}

// Plots are parted by semicolons and value names by commas: "A,B;C" gives one plot with the
// indexes of A and B and a second with C. Names this profile lacks are skipped, and a plot left
// with no values is dropped.
std::vector<std::vector<std::size_t>> TDashWindow::SavedLayout() const
{
    std::vector<std::vector<std::size_t>> layout;
    if (!Named)
        return layout;
    const QStringList plots = Settings.Read("Plots").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &plot : plots) {
        std::vector<std::size_t> indexes;
        for (const QString &name : plot.split(QLatin1Char(','), Qt::SkipEmptyParts))
            for (std::size_t i = 0; i < Named->Size(); ++i)
                if (Gui::FromStd(Named->Defs()[i].Name) == name)
                    indexes.push_back(i);
        if (!indexes.empty())
            layout.push_back(indexes);
    }
    return layout;
}

// Stores names and not indexes, because an index means something else in another profile. The
// separators must stay those that SavedLayout splits on.
void TDashWindow::SaveLayout()
{
    if (!Named)
        return;
    QStringList plots;
    for (const auto &indexes : Plots->Layout()) {
        QStringList names;
        for (std::size_t i : indexes)
            names << Gui::FromStd(Named->Defs()[i].Name);
        plots << names.join(QLatin1Char(','));
    }
    Settings.Write("Plots", plots.join(QLatin1Char(';')));
}

void TDashWindow::ChoosePort(const QString &port)
{
    if (Running())
        return;
    if (cbPort->currentText() != port) {
        Filling = true;
        // A port missing from the list is added first, since findText would otherwise return -1
        // and the box would end up with no selection.
        if (cbPort->findText(port) < 0)
            cbPort->addItem(port);
        cbPort->setCurrentIndex(cbPort->findText(port));
        Filling = false;
    }
    Port.Port = Gui::ToStd(port);
    // The port is already set for this session, so a failure to save it is reported by the guard
    // and the rest goes on.
    Gui::Guard(this, [this] { Settings.Save(Port); });
    ShowDevice();
}

void TDashWindow::ShowDevice()
{
    NamePorts();
    // A port that is not a number counts as 0. The real serial interface stands in when no Api was
    // given, so a supplied one is asked here just as in a live run.
    lblDevice->setText(FromLocal(PortDeviceLine(IntOrDefault(Port.Port, 0), Api ? *Api : RealSerialApi(),
                                                PortUser::Current())));
}
