// The window's view of a run (live or dry) over a traffic pane.
#include "dlgSetupRun.h"
#include "Gui.h"
#include "TrafficPane.h"
#include "dlgSetup.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string>

namespace {

QColor Colour(LineKind kind)
{
    const LineRgb c = LineColour(kind);
    return QColor(c.R, c.G, c.B);
}

} // namespace

TStartFocus::TStartFocus(QPushButton *start)
    : Start(start), Had(start->window()->focusWidget() == start)
{
    if (Had)
        Start->clearFocus();
}

TStartFocus::~TStartFocus()
{
    if (Had && !Start->window()->focusWidget() && Start->isEnabled())
        Start->setFocus(Qt::OtherFocusReason);
}

TPaneView::TPaneView(TFSetup &window, TrafficPane *pane, RunValues &values, Blocks blocks)
    : W(window), Pane(pane), Values(values), Where(blocks), WaitText(window.txtWait->text()),
      SizeText(window.txtPktSize->text())
{
}

void TPaneView::Line(LineKind kind, std::string_view text)
{
    Pane->AppendLine(Gui::MessageText(std::string(text)), Colour(kind));
    if (Where != Blocks::Never && (kind == LineKind::Request || kind == LineKind::Send))
        Pane->Show();
}

void TPaneView::Errors(int count)
{
    W.ErrorCount = count;
    if (count == 0) {
        W.txtErrors->clear();
        W.txtErrors->hide();
        return;
    }
    W.txtErrors->show();
    W.txtErrors->setText(QStringLiteral("Errors: ") + QString::number(count));
}

void TPaneView::Poll()
{
    W.ProcessMessages();
    // The packet size, and in a dry run the wait, may be edited while a run
    // lasts; their texts are parsed again only when they changed.
    const QString wait = W.txtWait->text();
    const QString size = W.txtPktSize->text();
    if (wait != WaitText || size != SizeText) {
        const RunValues now = W.FieldValues();
        Values.PacketSize = now.PacketSize;
        Values.WaitMs = now.WaitMs;
        WaitText = wait;
        SizeText = size;
    }
    // While packets come back full the link is streaming and the next read
    // returns at once; the pane then refreshes on its own clock.  Any other
    // read may block until its time-outs.
    if (Where == Blocks::OnReads && !Streaming)
        Pane->Show();
    Streaming = false;
}

void TPaneView::Pause(int ms)
{
    if (ms > 0)
        Pane->Show();
    W.Pause(ms);
}

void TPaneView::Clear() { Pane->Clear(); }

void TPaneView::Passed(const TAldl &link)
{
    if (Where == Blocks::OnReads)
        Streaming = link.ReplyLen >= std::min(Values.PacketSize, AldlBufSize);
}
