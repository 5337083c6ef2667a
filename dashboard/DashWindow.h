#pragma once
// The dashboard's window: choose a profile and a port, Connect to run the
// profile's data stream, watch the values as tiles, the trouble codes and
// plots, record a trace and a CSV; or open a log and play the drive back on
// a time line.  The exchanges run on TLiveRun's thread; this window only
// shows decoded rows.

#include "Board.h"
#include "DashSettings.h"
#include "Drive.h"
#include "LiveRun.h"
#include "Options.h"
#include "Streams.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class TFindEngine;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;
class TGaugeBoard;
class TPlotArea;
class TDeskViews;
class TTileGrid;

class TDashWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TDashWindow(const QString &settingsPath = TDashSettings::DefaultPath(), QWidget *parent = nullptr);
    ~TDashWindow() override;

    // The command line's choices; then Connect or play back.  False when
    // something could not be done (a box has said why).
    bool Apply(const TDashOptions &options);

    // What the buttons do.
    bool ChooseProfileFile(const QString &path);
    bool ChooseStream(const QString &name);
    void ChoosePort(const QString &port);
    // Runs the profile's data stream (or another of its macros, by name).
    bool Connect(const std::string &macro = std::string());
    void Stop();
    void SetRecording(bool on);
    bool OpenLog(const QString &path);
    // Play back: the cursor on row `row` of the drive (clamped).
    void SetCursor(std::size_t row);
    // Play back: the cursor on the last reply at or before `text` ("2:37",
    // "1:02:37.5", seconds) of a drive on a clock, or (a drive without one)
    // on exchange `text`.  False, a box saying why, for text that is neither.
    bool GoToTime(const QString &text);
    // Play back: the row the cursor stands on.
    std::optional<std::size_t> CursorAt() const { return CursorRow; }
    // Reads a log with the profile chosen, as Open log does (a second drive
    // to lay over the first); none, a box saying why, when it cannot.
    std::unique_ptr<TDrive> ReadDrive(const QString &path);

    // The gauges chosen in their dialog; kept per profile.
    void EditGauges();
    void SetGaugeLayout(const TDashLayout &layout, const TUnitChoice &units);
    const TDashLayout &GaugeLayout() const { return Gauged; }
    const TUnitChoice &ShownUnits() const { return Units; }
    // After asking: the profile's Clear_Malf_Codes macro, the data stream
    // stopped for it and run again after it.
    void ClearCodes();
    // Play back: a step of the cursor for `key` (arrows, Page Up/Down,
    // Home, End); false when the key steps nothing.
    bool StepCursor(int key);

    // Brings every view up to date now (the timer does it ten times a second).
    void RefreshViews();

    bool Running() const;
    TLiveRun &Runner() { return *Run; }
    // The latest Connect's session (shown once its port has opened; a
    // Connect that fails leaves the one before).
    const TSession *Live() const { return Opening ? Opening.get() : Session.get(); }
    const TDrive *Played() const { return Drive.get(); }
    // The board the tiles and codes show: live, or at the cursor.
    const TBoard *Shown() const;
    const TValues *Values() const { return Named.get(); }
    const TCodes *Codes() const { return Troubles.get(); }

    // The serial functions of the next run (none: the library), and where
    // its rows stand on the time line (none: seconds since Connect).
    const SerialApi *Api = nullptr;
    std::function<double()> RunClock;

    QComboBox *cbProfile;
    QLineEdit *txtFilter;
    QPushButton *btnProfile;
    TFindEngine *btnFindEngine;   // asks the module on the port which streams fit
    QComboBox *cbPort;
    QLabel *lblDevice;
    QLabel *lblLink;   // over the tiles while the link is not live: waiting, or lost and why
    QPushButton *btnSettings;
    QPushButton *btnConnect;
    QPushButton *btnStop;
    QPushButton *btnRecord;
    QPushButton *btnOpenLog;
    TGaugeBoard *Gauges;
    QPushButton *btnGauges;
    TTileGrid *Tiles;
    QWidget *grpCodes;
    QTableWidget *tblCodes;
    QLabel *lblCodes;            // none set, or not read yet
    QPushButton *btnClearCodes;
    // The menus' actions, each with its key.
    QAction *actOpenProfile, *actOpenLog, *actSettings, *actQuit;
    QAction *actConnect, *actStop, *actRecord, *actPause, *actMarker, *actClearCodes;
    QAction *actGauges, *actAddPlot, *actFind, *actFullScreen;
    TPlotArea *Plots;
    QWidget *timeLine;
    QSlider *sldCursor;
    QLabel *lblCursor;
    QLineEdit *txtGoTo;
    QLabel *lblRate;
    QLabel *lblErrors;
    QLabel *lblPort;
    QLabel *lblElapsed;
    QLabel *lblRecording;
    // The views of the desk beside the window: cell table, scatter, two
    // drives, markers, a span as CSV.
    TDeskViews *Desk = nullptr;

signals:
    // The marker key: a mark asked for at this moment (the view that keeps
    // marks connects here).
    void MarkerRequested();
    // A run ended (after Stop, a failure, or a port that did not open).
    void RunEnded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenus();
    void ShowGauges();
    std::string LayoutKey() const;   // the profile's layout: a stream's name or the file's path
    void FitScreen();
    // The serial library's words for a port that did not open (its
    // Windows-shaped texts) as a Linux user reads them.
    static QString PortWords(const QString &message);
    // Each port of the list with the device it opens, or why it cannot.
    void NamePorts();
    bool LoadProfile(const std::string &path, const QString &label);
    void FillProfiles();
    void ShowDevice();
    void Arrive();
    void Ended(bool opened, const QString &message);
    void RecordingChanged(bool on, const QString &error);
    void ShowStatus();
    void ShowLink();
    // Per value: its tile greyed (not live).
    std::vector<bool> Greyed() const;
    void ShowCodes(const TBoard &board);
    void LeaveDrive();
    bool LoadDrive(const QString &path);
    void ShowIdle();
    void SaveLayout();
    std::optional<TRecording> AskRecordingFiles();
    std::vector<std::vector<std::size_t>> SavedLayout() const;
    static QString StreamLabel(const TStreamProfile &stream);

    TDashSettings Settings;
    TDashLayout Gauged;
    TUnitChoice Units;
    bool ReconnectAfterClear = false;
    std::vector<TStreamProfile> Streams;   // installed with the program
    TSetupValues Port;   // the port settings of the settings file
    std::string ProfilePath;
    QString ProfileLabel;
    Lines ValueLines;
    Lines CodeLines;
    std::unique_ptr<TValues> Named;
    std::unique_ptr<TCodes> Troubles;
    std::unique_ptr<TLiveRun> Run;
    std::unique_ptr<TSession> Session;
    // The session of the run being connected: it replaces what is on screen
    // once the port has opened, so that a Connect that fails leaves it alone.
    std::unique_ptr<TSession> Opening;
    bool LiveOpened = false;   // Session is the latest run's (its port opened)
    std::unique_ptr<TDrive> Drive;
    QString DrivePath;
    TBoard CursorBoard;
    std::optional<std::size_t> CursorRow;   // the row CursorBoard stands after
    std::optional<TRecording> RecordNext;   // files for the next Connect
    std::optional<TRecording> Recorded;     // files being recorded
    std::string LastError;
    QElapsedTimer Elapsed;
    qint64 RunMs = 0;   // how long the last run lasted
    std::deque<std::pair<qint64, int>> RateSamples;   // (ms, exchanges)
    QTimer *Ticker;
    bool Dirty = false;
    bool Filling = false;
};
