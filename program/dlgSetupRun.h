#pragma once
// What a run shows in the window: its lines in a traffic pane, each in its
// kind's colour, the error counter, the window's pass and pause.  A run blocks
// the window in its pauses and port reads, so the pane is put on screen first.

#include "AldlRun.h"

#include <QString>

class QPushButton;
class TFSetup;
class TrafficPane;

// A run's start button is disabled while the run lasts.  Had it the focus,
// the focus would fall to the next control that takes it (Ok, whose Enter
// saves and closes the window).  It is taken away instead, so that Enter
// during the run starts nothing, and given back when the run ends (unless
// the user put it somewhere meanwhile), so that Enter runs again.  Lives
// from before the button is disabled until after it is enabled again.
class TStartFocus {
public:
    explicit TStartFocus(QPushButton *start);
    ~TStartFocus();
    TStartFocus(const TStartFocus &) = delete;
    TStartFocus &operator=(const TStartFocus &) = delete;

private:
    QPushButton *Start;
    bool Had;
};

class TPaneView : public IRunView {
public:
    // Where the run blocks besides its pauses.
    enum class Blocks {
        Never,        // a dry run
        OnRequests,   // a command or macro: each request is followed by its exchange
        OnReads,      // chatter: each pass reads the port
    };

    // `values` are the run's own; each pass brings their packet size and
    // wait up to date with the fields.
    TPaneView(TFSetup &window, TrafficPane *pane, RunValues &values, Blocks blocks);

    void Line(LineKind kind, std::string_view text) override;
    void Errors(int count) override;
    void Poll() override;
    void Pause(int ms) override;
    void Clear() override;
    void Passed(const TAldl &link) override;

private:
    TFSetup &W;
    TrafficPane *Pane;
    RunValues &Values;
    Blocks Where;
    QString WaitText;   // the field texts `Values` were read from
    QString SizeText;
    bool Streaming = false;   // chatter: the last packet came back full
};
