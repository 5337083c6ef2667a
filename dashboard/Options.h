#pragma once
// The dashboard's command line:
//   brivano-dashboard [--stream NAME | --profile FILE] [--port N] [--connect] [LOG]

#include <QString>
#include <QStringList>

#include <optional>

struct TDashOptions {
    QString Stream;    // an installed stream profile by name
    QString Profile;   // a profile file
    QString Port;      // a port number
    bool Connect = false;
    QString Log;       // a trace (.alt) or log (.alb) to play back
};

struct TParsedOptions {
    std::optional<TDashOptions> Options;   // none: print Text and exit with Status
    QString Text;
    int Status = 0;
};

TParsedOptions ParseDashOptions(const QStringList &arguments);
