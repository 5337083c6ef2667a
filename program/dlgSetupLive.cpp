// Live runner: the ALDL tab's controls around the core's chatter, command and
// macro runs, shown in the traffic pane.
#include "dlgSetup.h"
#include "Gui.h"
#include "TrafficPane.h"
#include "dlgSetupRun.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>

void TFSetup::btnLiveTestClick()
{
    const TStartFocus focus(btnLiveTest);
    DialogControls(false);
    EnableControl(gbAldl, false);
    btnLiveTest->setEnabled(false);
    btnLiveSkip->setEnabled(true);
    btnLiveStop->setEnabled(true);

    // Whatever ends the run, even an error no one here handles, the controls
    // are back to idle (the run has closed the port); the controls every run
    // shares only when no other run is left.
    struct EndOfRun {
        TFSetup *w;
        ~EndOfRun()
        {
            w->reScan->Flush();
            EnableControl(w->gbAldl, true);
            w->btnLiveTest->setEnabled(true);
            w->btnLiveSkip->setEnabled(false);
            w->btnLiveStop->setEnabled(false);
            if (!w->RunControl.Running())
                w->DialogControls(true);
            else
                w->repaint();   // the run this one was started in may block next
        }
    } endOfRun{this};

    RunValues values = FieldValues();
    RunStats stats;
    TAldl &link = *AldlLink;
    if (rbChatter->isChecked()) {
        TPaneView view(*this, reScan, values, TPaneView::Blocks::OnReads);
        RunChatter(link, view, RunControl, values, stats);
    } else if (rbCmd->isChecked()) {
        TPaneView view(*this, reScan, values, TPaneView::Blocks::OnRequests);
        RunCommand(link, view, RunControl, values, Gui::ToStd(txtCmd->text()), stats);
    } else if (rbMacro->isChecked()) {
        TPaneView view(*this, reScan, values, TPaneView::Blocks::OnRequests);
        // A compile error's box shows over the emptied pane, not the last run's lines.
        RunMacro(link, view, RunControl, values, cbLiveMacro->currentIndex(),
                 [this] {
                     reScan->Show();
                     return CompileMacros();
                 },
                 stats);
    }
}

void TFSetup::btnLiveSkipClick() { RunControl.RequestSkip(); }

void TFSetup::btnLiveStopClick()
{
    StopRequested = true;
    RunControl.RequestStop();
}

RunValues TFSetup::FieldValues() const
{
    return ReadRunValues(chkEcho->isChecked(), Gui::ToStd(txtMsgID->text()), Gui::ToStd(txtLenID->text()),
                         Gui::ToStd(txtPktSize->text()), Gui::ToStd(txtWait->text()), Gui::ToStd(txtReplyID->text()),
                         ProfileHybrid);
}
