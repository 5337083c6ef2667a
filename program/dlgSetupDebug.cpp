// Macro debugger: the Debug tab's controls around the core's dry run, which
// shows every frame a macro would send, without the port.
#include "dlgSetup.h"
#include "TrafficPane.h"
#include "dlgSetupRun.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

void TFSetup::btnDummyTestClick()
{
    if (!CompileMacros())
        return;

    const TStartFocus focus(btnDummyTest);
    DialogControls(false);
    btnDummyTest->setEnabled(false);
    btnDummySkip->setEnabled(true);
    btnDummyStop->setEnabled(true);

    // However the run ends, the controls are back to idle and the last lines
    // are on screen; the controls every run shares only when no other run is
    // left.
    struct EndOfRun {
        TFSetup *w;
        ~EndOfRun()
        {
            w->reDebug->Flush();
            w->txtWaitMsg->hide();
            w->btnDummyTest->setEnabled(true);
            w->btnDummySkip->setEnabled(false);
            w->btnDummyStop->setEnabled(false);
            if (!w->RunControl.Running())
                w->DialogControls(true);
            else
                w->repaint();   // the run this one was started in may block next
        }
    } endOfRun{this};

    // The wait as typed, not as read.
    txtWaitMsg->setText(QStringLiteral("Waiting ") + txtWait->text() + QStringLiteral(" ms"));
    txtWaitMsg->show();

    RunValues values = FieldValues();
    TPaneView view(*this, reDebug, values, TPaneView::Blocks::Never);
    DryRun(*AldlLink, view, RunControl, values, cbDummyMacro->currentIndex());
}

void TFSetup::btnDummySkipClick() { RunControl.RequestSkip(); }

void TFSetup::btnDummyStopClick()
{
    StopRequested = true;
    RunControl.RequestStop();
}
