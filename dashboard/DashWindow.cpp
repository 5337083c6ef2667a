// The window: its widgets laid out and wired, and the views brought up to
// date.  The rest by concern: DashProfile (the profile and the port),
// DashLive (a run), DashRecording, DashPlayback (a log on the time line),
// DashStatus (the status line and the codes).

#include "DashWindow.h"
#include "DashWindowParts.h"
#include "DeskViews.h"
#include "FindEngine.h"

#include "Definition.h"
#include "Gauges.h"
#include "Gui.h"
#include "OutputFile.h"
#include "Plot.h"
#include "PortAccess.h"
#include "SettingsDialog.h"
#include "Streams.h"
#include "Tiles.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstring>

using namespace DashParts;

namespace {

// The period of Ticker in milliseconds, which gives ten refreshes a second.
constexpr int RefreshMs = 100;

} // namespace

// Builds the widgets from the top down, wires them, and only then applies the saved choices,
// because choosing a profile or a port reaches into widgets, menus and plots that must exist by
// then. The settings are loaded first, as the port box is filled from them.
TDashWindow::TDashWindow(const QString &settingsPath, QWidget *parent)
    : QMainWindow(parent), Settings(settingsPath), Run(std::make_unique<TLiveRun>())
{
    setObjectName(QStringLiteral("DashWindow"));
    setWindowTitle(QStringLiteral("Brivano Dashboard"));
    // A settings file that cannot be read (saved as UTF-16) is said, and the defaults used.
    Gui::Guard(this, [this] { Port = Settings.Load(std::string()); });
    // The profile box's handler looks up a chosen path in this list to tell an installed stream
    // from a file.
    Streams = ListStreams();

    auto *top = new QWidget(this);
    cbProfile = new QComboBox(top);
    cbProfile->setObjectName(QStringLiteral("cbProfile"));
    cbProfile->setMinimumContentsLength(20);
    cbProfile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btnProfile = Button(top, "btnProfile", QStringLiteral("Open profile…"));
    btnFindEngine = new TFindEngine(top);
    // The finder gets functions rather than values, so it sees the port settings and serial
    // functions as they are when it asks. Api in particular is a public member that can be set
    // after construction.
    btnFindEngine->Settings = [this] { return Port; };
    btnFindEngine->Serial = [this] { return Api; };
    connect(btnFindEngine, &TFindEngine::StreamChosen, this, [this](const QString &name) { ChooseStream(name); });
    cbPort = new QComboBox(top);
    cbPort->setObjectName(QStringLiteral("cbPort"));
    // These are the standard entries; a saved port that is not among them is added further down.
    for (const char *item : PortItems)
        cbPort->addItem(QString::fromLatin1(item));
    btnSettings = Button(top, "btnSettings", QStringLiteral("Settings…"));
    btnConnect = Button(top, "btnConnect", QStringLiteral("Connect"));
    btnStop = Button(top, "btnStop", QStringLiteral("Stop"));
    btnRecord = Button(top, "btnRecord", QStringLiteral("Record"));
    // Being checkable, the button sends toggled with its new state, which SetRecording takes as on
    // or off.
    btnRecord->setCheckable(true);
    btnOpenLog = Button(top, "btnOpenLog", QStringLiteral("Open log…"));
    lblDevice = StatusLabel(top, "lblDevice");
    lblDevice->setWordWrap(true);   // a long device line must not widen the window
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Profile"), top));
    row->addWidget(cbProfile, 1);
    row->addWidget(btnFindEngine);
    row->addWidget(btnProfile);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("Port"), top));
    row->addWidget(cbPort);
    row->addWidget(btnSettings);
    row->addSpacing(12);
    row->addWidget(btnConnect);
    row->addWidget(btnStop);
    row->addWidget(btnRecord);
    row->addSpacing(12);
    row->addWidget(btnOpenLog);
    auto *topRows = new QVBoxLayout(top);
    topRows->setContentsMargins(6, 6, 6, 0);
    topRows->addLayout(row);
    topRows->addWidget(lblDevice);

    // Made without a parent, as the tile grid is below; setWidget hands each to its scroll area,
    // which then owns it.
    Gauges = new TGaugeBoard;
    btnGauges = Button(top, "btnGauges", QStringLiteral("Gauges…"));
    auto *gaugeArea = new QScrollArea;
    gaugeArea->setObjectName(QStringLiteral("gaugeArea"));
    gaugeArea->setWidgetResizable(true);
    gaugeArea->setWidget(Gauges);
    gaugeArea->setFrameShape(QFrame::NoFrame);
    // The board is resized to the width of the area, so only the vertical direction scrolls.
    gaugeArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Tiles = new TTileGrid;
    txtFilter = new QLineEdit;
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setPlaceholderText(QStringLiteral("Find a value…"));
    txtFilter->setClearButtonEnabled(true);
    connect(txtFilter, &QLineEdit::textChanged, Tiles, &TTileGrid::SetFilter);
    auto *tileArea = new QScrollArea;
    tileArea->setObjectName(QStringLiteral("tileArea"));
    tileArea->setWidgetResizable(true);
    tileArea->setWidget(Tiles);
    tileArea->setFrameShape(QFrame::NoFrame);
    tileArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *codes = new QGroupBox(QStringLiteral("Trouble codes"));
    grpCodes = codes;
    tblCodes = new QTableWidget(0, 3, codes);
    tblCodes->setObjectName(QStringLiteral("tblCodes"));
    tblCodes->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Description"),
                                         QStringLiteral("First seen")});
    // The code and the time take the width their text needs, and the description gets what is
    // left.
    tblCodes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tblCodes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tblCodes->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    tblCodes->setWordWrap(false);
    tblCodes->verticalHeader()->hide();
    // The table is for reading only. Without keyboard focus it also cannot take the arrow keys.
    tblCodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblCodes->setFocusPolicy(Qt::NoFocus);
    lblCodes = StatusLabel(codes, "lblCodes");
    lblCodes->setWordWrap(true);
    btnClearCodes = Button(codes, "btnClearCodes", QStringLiteral("Clear codes…"));
    btnClearCodes->setToolTip(QStringLiteral("Run the profile's Clear_Malf_Codes macro, after asking"));
    auto *codeRows = new QVBoxLayout(codes);
    codeRows->setContentsMargins(4, 4, 4, 4);
    codeRows->addWidget(lblCodes);
    codeRows->addWidget(tblCodes, 1);
    codeRows->addWidget(btnClearCodes, 0, Qt::AlignRight);
    auto *tilePane = new QWidget;
    auto *tileRows = new QVBoxLayout(tilePane);
    tileRows->setContentsMargins(4, 0, 0, 0);
    lblLink = StatusLabel(tilePane, "lblLink");
    lblLink->setWordWrap(true);
    lblLink->hide();
    tileRows->addWidget(lblLink);
    // The gauges read from afar, and beside them every other value as a list.
    auto *gaugePane = new QWidget;
    auto *gaugeRows = new QVBoxLayout(gaugePane);
    gaugeRows->setContentsMargins(0, 0, 0, 0);
    gaugeRows->addWidget(gaugeArea, 1);
    gaugeRows->addWidget(btnGauges, 0, Qt::AlignLeft);
    auto *listPane = new QWidget;
    auto *listRows = new QVBoxLayout(listPane);
    listRows->setContentsMargins(0, 0, 0, 0);
    listRows->addWidget(txtFilter);
    listRows->addWidget(tileArea, 1);
    auto *valueSplit = new QSplitter(Qt::Horizontal);
    valueSplit->setObjectName(QStringLiteral("valueSplit"));
    valueSplit->addWidget(gaugePane);
    valueSplit->addWidget(listPane);
    // The stretch factors share out later changes of width, 3 to 2; setSizes below gives the
    // widths to start from.
    valueSplit->setStretchFactor(0, 3);
    valueSplit->setStretchFactor(1, 2);
    valueSplit->setSizes({620, 240});
    tileRows->addWidget(valueSplit, 1);
    auto *upper = new QSplitter(Qt::Horizontal);
    upper->addWidget(tilePane);
    upper->addWidget(codes);
    upper->setStretchFactor(0, 4);
    upper->setStretchFactor(1, 1);
    upper->setSizes({840, 260});
    codes->setObjectName(QStringLiteral("codes"));

    Plots = new TPlotArea;
    timeLine = new QWidget;
    sldCursor = new QSlider(Qt::Horizontal, timeLine);
    sldCursor->setObjectName(QStringLiteral("sldCursor"));
    sldCursor->setToolTip(QStringLiteral("The drive's replies; arrow keys step reply by reply"));
    lblCursor = StatusLabel(timeLine, "lblCursor");
    txtGoTo = new QLineEdit(timeLine);
    txtGoTo->setObjectName(QStringLiteral("txtGoTo"));
    txtGoTo->setPlaceholderText(QStringLiteral("Go to m:ss"));
    txtGoTo->setToolTip(QStringLiteral("Go to a time of the drive (m:ss, h:mm:ss, or seconds); Enter goes"));
    txtGoTo->setMaximumWidth(110);
    auto *timeRow = new QHBoxLayout(timeLine);
    timeRow->setContentsMargins(6, 0, 6, 0);
    timeRow->addWidget(new QLabel(QStringLiteral("Time line"), timeLine));
    timeRow->addWidget(sldCursor, 1);
    timeRow->addWidget(lblCursor);
    timeRow->addWidget(txtGoTo);
    timeLine->setObjectName(QStringLiteral("timeLine"));
    // Nothing is being played back at the start, so the time line takes no room yet.
    timeLine->hide();

    auto *lower = new QWidget;
    auto *lowerRows = new QVBoxLayout(lower);
    lowerRows->setContentsMargins(0, 0, 0, 0);
    lowerRows->addWidget(timeLine);
    lowerRows->addWidget(Plots, 1);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(upper);
    split->addWidget(lower);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({420, 280});

    // On a small screen the window scrolls rather than leaving controls off screen.
    auto *centre = new QWidget;
    auto *rows = new QVBoxLayout(centre);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(top);
    rows->addWidget(split, 1);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrWindow"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centre);
    setCentralWidget(scroll);

    lblRate = StatusLabel(this, "lblRate");
    lblErrors = StatusLabel(this, "lblErrors");
    lblPort = StatusLabel(this, "lblPort");
    lblElapsed = StatusLabel(this, "lblElapsed");
    lblRecording = StatusLabel(this, "lblRecording");
    statusBar()->addWidget(lblRate);
    lblErrors->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);   // a long error must not widen the window
    statusBar()->addWidget(lblErrors, 1);
    statusBar()->addPermanentWidget(lblPort);
    statusBar()->addPermanentWidget(lblElapsed);
    statusBar()->addPermanentWidget(lblRecording);

    // Made here but started at the very end of the constructor, because RefreshViews uses Desk and
    // the menus' state, which are set up further down.
    Ticker = new QTimer(this);
    Ticker->setInterval(RefreshMs);
    connect(Ticker, &QTimer::timeout, this, [this] { RefreshViews(); });

    // The run works on a thread of its own. With this window as the receiver, a signal sent from
    // that thread is queued and handled on the window's thread, where widgets may be touched.
    connect(Run.get(), &TLiveRun::Arrived, this, [this] { Arrive(); });
    connect(Run.get(), &TLiveRun::Ended, this, &TDashWindow::Ended);
    connect(Run.get(), &TLiveRun::RecordingChanged, this, &TDashWindow::RecordingChanged);
    connect(btnConnect, &QPushButton::clicked, this, [this] { Connect(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { Stop(); });
    connect(btnRecord, &QPushButton::toggled, this, [this](bool on) { SetRecording(on); });
    connect(btnGauges, &QPushButton::clicked, this, [this] { EditGauges(); });
    connect(Gauges, &TGaugeBoard::EditAsked, this, [this] { EditGauges(); });
    connect(btnClearCodes, &QPushButton::clicked, this, [this] { ClearCodes(); });
    // ShowIdle enables and disables the menu actions together with the buttons, so the menus must
    // be built before it is first called.
    BuildMenus();
    connect(btnProfile, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Open profile"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Profiles and definitions (*.ald *.adx *.ads)"),
                               QStringLiteral("All files (*)")});
        // The desktop seam runs every file dialog, so that tests can answer it.
        if (const std::optional<QString> path = Gui::RunSaveDialog(dialog))
            ChooseProfileFile(*path);
    });
    connect(btnOpenLog, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Open log"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Logs (*.alt *.alb)"), QStringLiteral("All files (*)")});
        if (const std::optional<QString> path = Gui::RunSaveDialog(dialog))
            OpenLog(*path);
    });
    // Filling marks changes made by the program, which must not count as a choice, and an index of
    // -1 means no entry is selected. Each entry carries its path as data. A path found among the
    // installed streams is chosen by the stream's name, since gauge layouts are kept under that
    // name; other paths are opened as files.
    connect(cbProfile, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (Filling || index < 0)
            return;
        const std::string path = Local(cbProfile->itemData(index).toString());
        for (const TStreamProfile &s : Streams)
            if (s.Path == path) {
                ChooseStream(Gui::FromStd(s.Name));
                return;
            }
        // An entry with no path behind it chooses nothing.
        if (!path.empty())
            ChooseProfileFile(FromLocal(path));
    });
    // The same guard as for the profile box: filling the list is not a choice of port.
    connect(cbPort, &QComboBox::currentIndexChanged, this, [this] {
        if (!Filling)
            ChoosePort(cbPort->currentText());
    });
    // The dialog works on its own values, and Port changes only when it is accepted. Port is
    // updated before the file is written, so the new settings hold for this session even when
    // saving fails.
    connect(btnSettings, &QPushButton::clicked, this, [this] {
        TSettingsDialog dialog(this);
        dialog.Load(Port);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.Store(Port);
        Gui::Guard(this, [this] { Settings.Save(Port); });
    });
    connect(Plots, &TPlotArea::LayoutChanged, this, [this] { SaveLayout(); });
    // The desk is given the whole window, so it is made after the widgets and menus it can reach
    // through it.
    Desk = new TDeskViews(*this);
    // A point chosen in the plots is a time, which RowAt turns into a row of the drive. When it
    // finds none the cursor stays where it is, and during a live run the choice is ignored.
    connect(Plots, &TPlotArea::CursorChosen, this, [this](double x) {
        if (Drive)
            if (const std::optional<std::size_t> row = Drive->RowAt(x))
                SetCursor(*row);
    });
    // After a successful jump the focus moves to the slider, so the arrow keys step on from there.
    // Text that was not understood keeps the focus in the field, ready to be corrected.
    connect(txtGoTo, &QLineEdit::returnPressed, this, [this] {
        if (GoToTime(txtGoTo->text()))
            sldCursor->setFocus();
    });
    // The slider's value is the row number. A negative one is refused before the cast, which would
    // turn -1 into a huge unsigned index.
    connect(sldCursor, &QSlider::valueChanged, this, [this](int value) {
        if (Drive && value >= 0)
            SetCursor(static_cast<std::size_t>(value));
    });
    // The span is read back from the plots rather than tied to a button, so each of the three
    // handlers can write the same thing.
    connect(Plots->rbLast1, &QRadioButton::toggled, this, [this] { Settings.Write("Span", QString::number(Plots->Window())); });
    connect(Plots->rbLast5, &QRadioButton::toggled, this, [this] { Settings.Write("Span", QString::number(Plots->Window())); });
    connect(Plots->rbLast15, &QRadioButton::toggled, this, [this] { Settings.Write("Span", QString::number(Plots->Window())); });

    Units = Settings.Units();
    // Only the three spans the buttons offer are accepted: 60, 300 or 900 seconds. Text that is
    // not a number gives 0, which leaves the plots at their own default.
    if (const int span = Settings.Read("Span").toInt(); span == 60 || span == 300 || span == 900)
        Plots->SetWindow(span);
    {
        // Selecting the saved port must not run the box's handler, which would treat it as a new
        // choice.
        Filling = true;
        const QString port = Gui::FromStd(Port.Port);
        // A port missing from the list is appended, so the search below finds it. An empty name
        // that matches nothing gives -1, which max turns into the first entry.
        if (cbPort->findText(port) < 0 && !port.isEmpty())
            cbPort->addItem(port);
        cbPort->setCurrentIndex(std::max(0, cbPort->findText(port)));
        Filling = false;
    }
    FillProfiles();
    const QString stream = Settings.Read("Stream");
    const QString file = Settings.Read("Profile");
    // A saved stream takes precedence over a saved file. A file that has since been moved or
    // deleted is passed over quietly, and the window opens without that profile.
    if (!stream.isEmpty())
        ChooseStream(stream);
    else if (!file.isEmpty() && QFileInfo::exists(file))
        ChooseProfileFile(file);
    ShowDevice();
    ShowIdle();
    FitScreen();
    Ticker->start();
}

// The run must have ended before the members go. They are destroyed in reverse order of
// declaration, so Session and Opening would go before Run while its thread could still be working.
TDashWindow::~TDashWindow() { Run->Finish(); }

// Closing a window does not by itself destroy it, so the run is finished here as well. The
// destructor calls Finish again later, so a second call has to be harmless.
void TDashWindow::closeEvent(QCloseEvent *event)
{
    Run->Finish();
    QMainWindow::closeEvent(event);
}

bool TDashWindow::Running() const { return Run->isRunning(); }

// The order matters: the profile and the port are settled before a log is read or a run begins, as
// both depend on them. The first step that fails ends the whole call. When a stream and a profile
// file are both given, the file is chosen last and so replaces the stream.
bool TDashWindow::Apply(const TDashOptions &options)
{
    if (!options.Stream.isEmpty() && !ChooseStream(options.Stream))
        return false;
    if (!options.Profile.isEmpty() && !ChooseProfileFile(options.Profile))
        return false;
    if (!options.Port.isEmpty())
        ChoosePort(options.Port);
    // A log takes precedence over Connect; when both are asked for, only the log is opened.
    if (!options.Log.isEmpty())
        return OpenLog(options.Log);
    if (options.Connect)
        return Connect();
    return true;
}

// Sets what can be pressed, both during a run and without one, so it has to be called whenever a
// run starts or ends or the profile changes. The menu actions copy the buttons' state, so a new
// rule belongs with the button.
void TDashWindow::ShowIdle()
{
    const bool running = Running();
    cbProfile->setEnabled(!running);
    btnProfile->setEnabled(!running);
    // The search talks to the port too, so it can start neither during a run nor while another
    // search is going on.
    btnFindEngine->setEnabled(!running && !btnFindEngine->Finding());
    cbPort->setEnabled(!running);
    btnSettings->setEnabled(!running);
    // Named holds the values of the loaded profile; without one there is nothing to run.
    btnConnect->setEnabled(!running && Named);
    btnStop->setEnabled(running);
    btnOpenLog->setEnabled(!running);
    // Clearing is offered while idle and during an ordinary data stream. It is held back when a
    // run is going and a reconnect after clearing is already pending, so a second request cannot
    // cut into the first.
    btnClearCodes->setEnabled(!running || !ReconnectAfterClear);
    // The menus say what the buttons would do.
    for (const auto &[action, button] : {std::pair(actOpenProfile, btnProfile), std::pair(actOpenLog, btnOpenLog),
                                         std::pair(actSettings, btnSettings), std::pair(actConnect, btnConnect),
                                         std::pair(actStop, btnStop), std::pair(actClearCodes, btnClearCodes)})
        action->setEnabled(button->isEnabled());
    ShowStatus();
}

// The timer calls this on every tick. Tiles, gauges and codes are redrawn only when Dirty is set,
// while the desk, the status line and the link line are updated each time. An open drive takes
// precedence over a live session.
void TDashWindow::RefreshViews()
{
    if (Running() && Elapsed.isValid())
        Dirty = true;   // the live span moves on even when nothing comes
    // Played back, the views show the board as it stood at the cursor, with no values greyed. The
    // plots are not refreshed here, as only the live branch has a moving end.
    if (Dirty && Drive) {
        Tiles->Show(CursorBoard);
        Gauges->Show(CursorBoard, {}, Units, false);
        ShowCodes(CursorBoard);
    } else if (Dirty && Session) {
        // Worked out once, so that tiles and gauges grey the same values.
        const std::vector<bool> greyed = Greyed();
        Tiles->Show(Session->Board(), greyed);
        Gauges->Show(Session->Board(), greyed, Units);
        ShowCodes(Session->Board());
        // The plots end at the later of the last row and the run's clock. With the last row at
        // 12.4 s and the clock at 15.0 s they run to 15.0, so a silent link shows as a gap; once
        // the run is over the clock counts as 0 and they end at 12.4.
        const double seconds = LiveOpened && Running() ? Run->Now() : 0;
        Plots->Refresh(std::max(Session->Board().LastAt(), seconds));
    }
    Dirty = false;
    Desk->Refresh();
    ShowStatus();
    ShowLink();
}
