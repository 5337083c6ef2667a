// Saves a picture of every page of the setup window, and of the main window,
// as it looks at its smallest size: screenshots OUTPUT_FOLDER
// (run it under xvfb-run -a to see the fonts of a real X server).
#include "Gui.h"
#include "TrafficPane.h"
#include "Unit1.h"
#include "dlgSetup.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fputs("usage: screenshots OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    Gui::Script script;   // no box may stop the pictures

    TFSetup setup;
    setup.ProfileName = ".\\vs.ald";
    setup.show();
    setup.memWords->setPlainText(QStringLiteral(
        "GetBus=$00\nALDL=$01\nFormat_0=$00\nClrMalf=$0a\nBlockMode=$02\nBlockStart=$C000\nBlockLength=$40\n"
        "BlockIters=3\nDump=$03"));
    setup.memMacros->setPlainText(QStringLiteral(
        "ALDL_0=GetBus,(ALDL,Format_0):3\nClear_Malf_Codes=GetBus,ClrMalf\n"
        "Get_64_Bytes=GetBus,(BlockMode,BlockStart+BlockLength):BlockIters"));
    setup.AdvertiseMacros();
    setup.reScan->AppendLine(QStringLiteral("Send: $F4,$56,$00,$B6"), QColor(192, 192, 192));
    setup.reScan->AppendLine(QStringLiteral("Recv: $F4,$56,$00,$B6"), QColor(0, 128, 0));
    setup.reScan->AppendLine(QStringLiteral("Error: Request was not echoed"), QColor(255, 0, 0));
    setup.reScan->AppendLine(QStringLiteral("Echo: "), QColor(128, 0, 0));
    setup.reScan->Flush();
    setup.txtErrors->setText(QStringLiteral("Errors: 1"));
    setup.txtWait->setText(QStringLiteral("0"));

    const char *names[] = {"aldl", "port", "macros", "debug", "help"};
    for (int i = 0; i < setup.tab->count(); ++i) {
        setup.tab->setCurrentIndex(i);
        if (setup.tab->currentWidget() == setup.tsDebug) {
            // A real dry run of one of the Help page's examples.
            setup.cbDummyMacro->setCurrentIndex(2);
            setup.btnDummyTest->click();
            setup.reDebug->Flush();
        }
        QApplication::processEvents();
        setup.grab().save(out + QStringLiteral("/%1.png").arg(QLatin1String(names[i])));
    }
    setup.tab->setCurrentIndex(0);
    setup.resize(800, 500);
    QApplication::processEvents();
    setup.grab().save(out + QStringLiteral("/aldl-wide.png"));
    setup.done(0);

    TForm1 form;
    form.show();
    QApplication::processEvents();
    form.grab().save(out + QStringLiteral("/main.png"));
    return 0;
}
