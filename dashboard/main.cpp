// brivano-dashboard: live values, trouble codes and plots, and drives played back.
#include "DashWindow.h"
#include "Gui.h"
#include "Options.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const TParsedOptions parsed = ParseDashOptions(args);
    if (!parsed.Options) {
        // Without options the run ends here: text for status 0 goes to stdout, for any other
        // status to stderr.
        std::fputs(parsed.Text.toLocal8Bit().constData(), parsed.Status == 0 ? stdout : stderr);
        return parsed.Status;
    }
    // Must come before QApplication, whose constructor aborts the process when it cannot reach a
    // display.
    if (!Gui::HasDisplay(argc, argv)) {
        std::fputs("Brivano Dashboard cannot start: there is no display to show its window on.\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    TDashWindow window;
    window.show();
    window.Apply(*parsed.Options);
    return app.exec();
}
