// Brivano: the main window and, hidden until its button is pressed, the setup window.
#include "Gui.h"
#include "Unit1.h"
#include "dlgSetup.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (!Gui::HasDisplay(argc, argv)) {
        std::fputs("Brivano cannot start: there is no display to show its window on.\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    TForm1 Form1;        // the first window: the main window
    TFSetup FSetup;      // hidden; reads its placement now, stores it when destroyed
    Form1.FSetup = &FSetup;
    Form1.show();
    return app.exec();
}
