/*
 * Turns the command line into either a checked set of options or a text to print with an exit
 * status. A parse error or a failed check gives status 2 and a hint; help and version give status
 * 0 and are answered before the options are checked against each other, so --help beside a bad
 * port still shows the help. Options is filled only on the last path, so a caller tests it first.
 * Printing and exiting are left to the caller.
 */
#include "Options.h"

#include "Common.h"

#include <QCommandLineParser>

#ifndef BRIVANO_VERSION
// Must be a string literal: the version text joins it to its neighbours at compile time.
#define BRIVANO_VERSION "unknown"
#endif

TParsedOptions ParseDashOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Live values, trouble codes and plots of an engine control module over ALDL, and logged drives played back."));
    const QCommandLineOption stream(QStringLiteral("stream"), QStringLiteral("Use the installed stream profile NAME."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption profile(QStringLiteral("profile"), QStringLiteral("Use the profile FILE (.ald)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Use port number N."), QStringLiteral("N"));
    const QCommandLineOption connect(QStringLiteral("connect"),
                                     QStringLiteral("Connect at once and run the profile's data stream."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    parser.addOptions({stream, profile, port, connect, help, version});
    parser.addPositionalArgument(QStringLiteral("LOG"),
                                 QStringLiteral("A trace (.alt) or log (.alb) to play back."), QStringLiteral("[LOG]"));

    TParsedOptions out;
    const auto usage = [&out](const QString &why) {
        // Options stays empty on this path, which tells the caller to print and exit.
        out.Text = QStringLiteral("brivano-dashboard: ") + why + QStringLiteral("\nTry brivano-dashboard --help.\n");
        out.Status = 2;
        return out;
    };
    // Unlike process(), parse() neither prints nor exits; it reports the error back.
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        // Qt names the executable as it was called (a path, a build folder's
        // name); the help names the program.
        QString text = parser.helpText();
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        if (text.startsWith(QStringLiteral("Usage: ")) && end > 0) {
            // Replaces what stands between "Usage: " (7 characters) and " [options]": "Usage:
            // /opt/x/dash [options]" becomes "Usage: brivano-dashboard [options]". A first line of
            // another shape is left as it is.
            const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
            if (options > 0 && options < end)
                text.replace(7, options - 7, QStringLiteral("brivano-dashboard"));
        }
        out.Text = text;
        return out;
    }
    if (parser.isSet(version)) {
        out.Text = QStringLiteral("brivano-dashboard " BRIVANO_VERSION "\n");
        return out;
    }
    TDashOptions o;
    o.Stream = parser.value(stream);
    o.Profile = parser.value(profile);
    o.Port = parser.value(port);
    o.Connect = parser.isSet(connect);
    const QStringList rest = parser.positionalArguments();
    if (parser.isSet(stream) && parser.isSet(profile))
        return usage(QStringLiteral("--stream and --profile both name a profile; give one"));
    // isSet tells "--stream=" from no --stream at all; the value alone is empty in both cases.
    if ((parser.isSet(stream) && o.Stream.isEmpty()) || (parser.isSet(profile) && o.Profile.isEmpty()))
        return usage(QStringLiteral("an empty profile name"));
    if (parser.isSet(port)) {
        int32_t n = 0;
        if (!ParseNumberText(o.Port.toStdString(), n) || n < 1 || n > 255)
            return usage(QStringLiteral("a port number from 1 to 255, not \"%1\"").arg(o.Port));
        // Stored again as plain decimal, in whatever form the number was typed.
        o.Port = QString::number(n);
    }
    if (rest.size() > 1)
        return usage(QStringLiteral("one log at a time"));
    if (!rest.isEmpty()) {
        o.Log = rest.front();
        if (o.Connect)
            return usage(QStringLiteral("a log is played back, not connected; leave out --connect"));
    }
    out.Options = o;
    return out;
}
