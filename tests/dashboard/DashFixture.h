#pragma once
// A dashboard in a folder of its own: its settings file there, the port map
// there (port 1), boxes and file dialogs answered by a script, and the
// simulated module when a case starts it.

#include "ConfigHome.h"
#include "DashWindow.h"
#include "Gui.h"
#include "TextFiles.h"
#include "harness.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The simulator's --record file: per data stream reply, each value by name.
inline std::vector<std::map<std::string, double>> ReadRecord(const std::string &path)
{
    std::vector<std::map<std::string, double>> rows;
    const std::vector<std::string> lines = Split(Slurp(path), '\n');
    if (lines.empty())
        return rows;
    // "#", "seconds", the values, "faults"
    const std::vector<std::string> names = Split(lines[0], ' ');
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = Split(lines[i], ' ');
        std::map<std::string, double> row;
        for (std::size_t k = 2; k + 1 < names.size() && k - 1 < cells.size(); ++k)
            row[names[k]] = std::stod(cells[k - 1]);
        rows.push_back(row);
    }
    return rows;
}

struct DashCase {
    QTemporaryDir Dir;
    ConfigHome Config{Path("config")};
    Gui::Script Script;
    std::unique_ptr<ecmsim::harness::SimProcess> Sim;
    std::unique_ptr<TDashWindow> W;

    std::string Path(const char *name) const { return (Dir.path() + "/" + name).toStdString(); }

    // The module on port 1, with `args` besides.
    bool StartSim(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--port", "1"});
        Sim = std::make_unique<ecmsim::harness::SimProcess>(
            ECMSIM_BINARY, args, ecmsim::harness::SimProcess::Env{{"XDG_CONFIG_HOME", Path("config")}});
        return Sim->waitReady(true).has_value();
    }

    // The window with the example profile on port 1; time-outs `t3` per read
    // besides generous ones that only end broken exchanges on a busy machine.
    TDashWindow &Make(const char *t3 = "500", const char *settings = "dashboard.ini")
    {
        std::ofstream(Path(settings)) << "[PORT]\nport=1\nt1=200\nt2=20\nt3=" << t3 << "\n";
        W = std::make_unique<TDashWindow>(QString::fromStdString(Path(settings)));
        W->ChooseProfileFile(QStringLiteral(EXAMPLE_PROFILE));
        return *W;
    }

    ~DashCase()
    {
        W.reset();
        Sim.reset();
    }
};
