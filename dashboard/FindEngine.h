#pragma once
// "Which stream is my car?" in the dashboard: the stream choice listed by
// the cars the streams are for, and the Find my engine button, which asks
// the module on the chosen port (read-only requests, on a thread of its
// own, so that the window stays free) and offers the streams that fit.
//
//   FillStreamChoice(cbProfile, Streams, FromLocal(ProfilePath), ProfileLabel);
//   btnFindEngine = new TFindEngine(top);
//   btnFindEngine->Settings = [this] { return Port; };
//   connect(btnFindEngine, &TFindEngine::StreamChosen, this, [this](const QString &n) { ChooseStream(n); });
//
// While it asks, a window-modal progress box ("dlgFinding", Cancel stops
// after the request in progress) keeps Connect and the port from being
// used; the streams that fit are offered in a window-modal chooser
// ("dlgFindEngine": the list "lstFits", one item per stream with its cars
// below it); nothing fitting, or a port that does not open, is said in an
// error box.

#include "Detect.h"
#include "SetupValues.h"

#include <QPushButton>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class QComboBox;
class QDialog;
class QProgressDialog;
class QThread;

// Fills the stream choice: one item per car row of the streams, grouped by
// engine and year (a separator between engines), each naming its stream and
// side (the data: the profile's path, as a local file name); then the streams
// that list no cars, by name; then `currentPath` with `currentLabel` when no
// stream is that file.  The item that was current stays current when it is
// still there; otherwise the first of `currentPath`'s items is, or none.
void FillStreamChoice(QComboBox *box, const std::vector<TStreamProfile> &streams, const QString &currentPath,
                      const QString &currentLabel);

// The text of one car row in the choice and the chooser.
QString CarText(const TCar &car);

class TFindEngine : public QPushButton {
    Q_OBJECT
public:
    explicit TFindEngine(QWidget *parent = nullptr);
    ~TFindEngine() override;   // stops a detection and waits for its end

    // The port and line settings at each press (the window's), and the
    // serial functions (none: the library).
    std::function<TSetupValues()> Settings;
    std::function<const SerialApi *()> Serial;

    // Starts asking on a thread of its own (what a press does); false when
    // a detection runs already.
    bool Find();
    bool Finding() const { return Worker != nullptr; }
    // The last detection's plan and result, once Found has come.
    const TDetectPlan &Plan() const { return LastPlan; }
    const TDetectResult &Result() const { return LastResult; }

signals:
    // A detection is over: its streams offered, or why none said.
    void Found();
    // The user picked a stream that fits.
    void StreamChosen(const QString &name);

private:
    void Done();
    void Offer();

    QThread *Worker = nullptr;
    QProgressDialog *Progress = nullptr;
    std::atomic<bool> StopAsked{false};
    int PortNumber = 0;
    TDetectPlan LastPlan;
    TDetectResult LastResult;
    QString Failure;   // what ended the last detection before its end
};
