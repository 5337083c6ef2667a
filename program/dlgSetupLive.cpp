// Live runner: chatter, commands and macros on the port, every exchange shown
// in the traffic pane, counted when it fails, and logged.
#include "dlgSetup.h"
#include "Gui.h"
#include "TrafficPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

const QColor Silver(192, 192, 192);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor Maroon(128, 0, 0);
const QColor Aqua(0, 255, 255);

constexpr int LineLimit = 1024;
// An idle chatter pass (no packet size) or a failed read waits this long, so
// that the loop does not spin a core while it waits for Stop.
constexpr int IdlePassMs = 20;

QString Q(const std::string &s) { return Gui::FromStd(s); }

// Beyond the limit the pane starts again from one notice line.
void ApplyLineLimit(TrafficPane *pane)
{
    if (pane->LineCount() > LineLimit) {
        pane->Clear();
        pane->AppendLine(Q(Format("Info: %d lines reached, cleared display log", LineLimit)), Aqua);
    }
}

// One exchange of the request in ReqBuf: the reply shown and logged, or the
// failure counted and shown.  Other errors are not handled here.  The pane
// is put on screen first: the exchange blocks the window.
void Exchange(TFSetup &w, int32_t messageId, int32_t baseLength, bool echo)
{
    TAldl &link = *w.AldlLink;
    w.reScan->Show();
    try {
        link.Transact(echo, messageId, baseLength);
        w.reScan->AppendLine(Q("Recv: " + link.RecvText()), Green);
        link.LogExchange();
    } catch (const EAldl &e) {
        w.ProcessErrors(e.what());
    }
}

// A pause blocks the window: what the run wrote is put on screen first.
void PauseShowing(TFSetup &w, int32_t ms)
{
    if (ms > 0)
        w.reScan->Show();
    w.Pause(ms);
}

} // namespace

void TFSetup::btnLiveTestClick()
{
    DialogControls(false);
    EnableControl(gbAldl, false);
    btnLiveTest->setEnabled(false);
    btnLiveSkip->setEnabled(true);
    btnLiveStop->setEnabled(true);

    // Whatever ends the run, even an error no one here handles, the port is
    // closed and the controls are back to idle before anything is shown.
    struct EndOfRun {
        TFSetup *w;
        TFSetup::RunFrame frame;
        ~EndOfRun()
        {
            try {
                w->AldlLink->ClosePort();
            } catch (...) {
            }
            w->reScan->Flush();
            EnableControl(w->gbAldl, true);
            w->btnLiveTest->setEnabled(true);
            w->btnLiveSkip->setEnabled(false);
            w->btnLiveStop->setEnabled(false);
        }
    } endOfRun{this, RunFrame(*this)};

    if (!AldlLink->OpenPort())
        return;

    const bool echo = chkEcho->isChecked();
    const int32_t messageId = IntOrDefault(Gui::ToStd(txtMsgID->text()), 244);
    const int32_t baseLength = IntOrDefault(Gui::ToStd(txtLenID->text()), 86);

    reScan->Clear();
    ErrorCount = 0;
    txtErrors->clear();
    txtErrors->hide();

    if (rbChatter->isChecked()) {
        LiveChatter();
    } else if (rbCmd->isChecked()) {
        LiveCmd(messageId, baseLength, echo);
    } else if (rbMacro->isChecked()) {
        LiveMacro(messageId, baseLength, echo);
        return;
    }
    // A Skip pressed where there is no macro must not cut short the next macro run.
    AldlLink->Macro->SkipRequested = false;
}

void TFSetup::btnLiveSkipClick() { AldlLink->Macro->SkipRequested = true; }

void TFSetup::btnLiveStopClick() { StopRequested = true; }

void TFSetup::LiveChatter()
{
    StopRequested = false;
    // While packets come back full the link is streaming and the next read
    // returns at once; the pane then refreshes on its own clock.  Any other
    // read may block until its time-outs, so the pane is put on screen first.
    bool streaming = false;
    while (!StopRequested) {
        ProcessMessages();
        const int32_t packetSize = IntOrDefault(Gui::ToStd(txtPktSize->text()), 1);
        if (!streaming)
            reScan->Show();
        ReadChatter(*AldlLink, packetSize);
        streaming = AldlLink->ReplyLen > 0 && AldlLink->ReplyLen >= std::min(packetSize, AldlBufSize);
        if (AldlLink->ReplyLen > 0) {
            reScan->AppendLine(Q("Recv: " + AldlLink->RecvText()), Green);
            AldlLink->LogExchange();
        } else if (AldlLink->ReplyLen < 0) {
            const std::string text = AldlLink->SerialErrorText();
            ++ErrorCount;
            txtErrors->setText(Q("Errors: " + std::to_string(ErrorCount)));
            txtErrors->show();
            reScan->AppendLine(Q("Error: " + text), Red);
            AldlLink->LogError(text);
            PauseShowing(*this, IdlePassMs);
        } else if (packetSize <= 0) {
            PauseShowing(*this, IdlePassMs);
        }
        ApplyLineLimit(reScan);
    }
}

void TFSetup::LiveCmd(int32_t messageId, int32_t baseLength, bool echo)
{
    TAldl &link = *AldlLink;
    // A list that does not fit is refused whole (EByteList): a cut command must never go out.
    link.ReqLen = TAldl::TextToBytes(Gui::ToStd(txtCmd->text()), link.ReqBuf, AldlBufSize);
    reScan->AppendLine(Q("Send: " + link.SentText()), Silver);
    Exchange(*this, messageId, baseLength, echo);
}

void TFSetup::LiveMacro(int32_t messageId, int32_t baseLength, bool echo)
{
    if (!CompileMacros())
        return;
    TAldl &link = *AldlLink;
    link.SelectMacro(cbLiveMacro->currentIndex());
    StopRequested = false;

    struct Deselect {
        TAldl &link;
        ~Deselect() { link.EndMacro(); }
    } deselect{link};

    link.ReqLen = link.FirstFrame(link.ReqBuf);
    while (!StopRequested && link.ReqLen > 0) {
        ProcessMessages();
        link.ReqLen = TAldl::AddChecksum(link.ReqBuf, link.ReqLen);
        reScan->AppendLine(Q(link.SentText()), Silver);
        Exchange(*this, messageId, baseLength, echo);
        ApplyLineLimit(reScan);
        PauseShowing(*this, IntOrDefault(Gui::ToStd(txtWait->text()), 0));
        link.ReqLen = link.NextFrame(link.ReqBuf);
    }
}

void TFSetup::ProcessErrors(const std::string &message)
{
    TAldl &link = *AldlLink;
    ++ErrorCount;
    txtErrors->show();
    txtErrors->setText(Q("Errors: " + std::to_string(ErrorCount)));
    reScan->AppendLine(Q("Error: " + message), Red);
    link.LogError(message);
    reScan->AppendLine(Q("Echo: " + link.EchoText()), Maroon);
    reScan->AppendLine(Q("Head: " + link.HeadText()), Maroon);
    reScan->AppendLine(Q("Data: " + link.DataText()), Maroon);
    reScan->AppendLine(Q("CSum: " + link.CSumText()), Maroon);
}
