#include "DashWindow.h"

#include "Definition.h"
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

namespace {

// The macro every stream profile has: the endless data stream.
constexpr const char *StreamMacro = "Data_Stream";
constexpr int RefreshMs = 100;
// Exchanges per second over this many milliseconds.
constexpr qint64 RateWindowMs = 3000;

std::string Local(const QString &path) { return QFile::encodeName(path).toStdString(); }
QString FromLocal(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel *StatusLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

QString Clock(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TDashWindow::TDashWindow(const QString &settingsPath, QWidget *parent)
    : QMainWindow(parent), Settings(settingsPath), Run(std::make_unique<TLiveRun>())
{
    setObjectName(QStringLiteral("DashWindow"));
    setWindowTitle(QStringLiteral("Brivano Dashboard"));
    // A settings file that cannot be read (saved as UTF-16) is said, and the defaults used.
    Gui::Guard(this, [this] { Port = Settings.Load(std::string()); });
    Streams = ListStreams();

    auto *top = new QWidget(this);
    cbProfile = new QComboBox(top);
    cbProfile->setObjectName(QStringLiteral("cbProfile"));
    cbProfile->setMinimumContentsLength(28);
    cbProfile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btnProfile = Button(top, "btnProfile", QStringLiteral("Open profile…"));
    cbPort = new QComboBox(top);
    cbPort->setObjectName(QStringLiteral("cbPort"));
    for (const char *item : PortItems)
        cbPort->addItem(QString::fromLatin1(item));
    btnSettings = Button(top, "btnSettings", QStringLiteral("Settings…"));
    btnConnect = Button(top, "btnConnect", QStringLiteral("Connect"));
    btnStop = Button(top, "btnStop", QStringLiteral("Stop"));
    btnRecord = Button(top, "btnRecord", QStringLiteral("Record"));
    btnRecord->setCheckable(true);
    btnOpenLog = Button(top, "btnOpenLog", QStringLiteral("Open log…"));
    lblDevice = StatusLabel(top, "lblDevice");
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Profile"), top));
    row->addWidget(cbProfile, 1);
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

    Tiles = new TTileGrid;
    txtFilter = new QLineEdit;
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setPlaceholderText(QStringLiteral("Show the tiles whose name holds…"));
    txtFilter->setClearButtonEnabled(true);
    connect(txtFilter, &QLineEdit::textChanged, Tiles, &TTileGrid::SetFilter);
    auto *tileArea = new QScrollArea;
    tileArea->setObjectName(QStringLiteral("tileArea"));
    tileArea->setWidgetResizable(true);
    tileArea->setWidget(Tiles);
    tileArea->setFrameShape(QFrame::NoFrame);
    auto *codes = new QGroupBox(QStringLiteral("Trouble codes"));
    grpCodes = codes;
    tblCodes = new QTableWidget(0, 3, codes);
    tblCodes->setObjectName(QStringLiteral("tblCodes"));
    tblCodes->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Description"),
                                         QStringLiteral("First seen")});
    tblCodes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tblCodes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tblCodes->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    tblCodes->setWordWrap(false);
    tblCodes->verticalHeader()->hide();
    tblCodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblCodes->setFocusPolicy(Qt::NoFocus);
    auto *codeRows = new QVBoxLayout(codes);
    codeRows->setContentsMargins(4, 4, 4, 4);
    codeRows->addWidget(tblCodes);
    auto *tilePane = new QWidget;
    auto *tileRows = new QVBoxLayout(tilePane);
    tileRows->setContentsMargins(4, 0, 0, 0);
    lblLink = StatusLabel(tilePane, "lblLink");
    lblLink->setWordWrap(true);
    lblLink->hide();
    tileRows->addWidget(lblLink);
    tileRows->addWidget(txtFilter);
    tileRows->addWidget(tileArea, 1);
    auto *upper = new QSplitter(Qt::Horizontal);
    upper->addWidget(tilePane);
    upper->addWidget(codes);
    upper->setStretchFactor(0, 3);
    upper->setStretchFactor(1, 1);
    upper->setSizes({760, 420});
    codes->setObjectName(QStringLiteral("codes"));

    Plots = new TPlotArea;
    timeLine = new QWidget;
    sldCursor = new QSlider(Qt::Horizontal, timeLine);
    sldCursor->setObjectName(QStringLiteral("sldCursor"));
    sldCursor->setToolTip(QStringLiteral("The drive's replies; arrow keys step reply by reply"));
    lblCursor = StatusLabel(timeLine, "lblCursor");
    auto *timeRow = new QHBoxLayout(timeLine);
    timeRow->setContentsMargins(6, 0, 6, 0);
    timeRow->addWidget(new QLabel(QStringLiteral("Time line"), timeLine));
    timeRow->addWidget(sldCursor, 1);
    timeRow->addWidget(lblCursor);
    timeLine->setObjectName(QStringLiteral("timeLine"));
    timeLine->hide();

    auto *lower = new QWidget;
    auto *lowerRows = new QVBoxLayout(lower);
    lowerRows->setContentsMargins(0, 0, 0, 0);
    lowerRows->addWidget(timeLine);
    lowerRows->addWidget(Plots, 1);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(upper);
    split->addWidget(lower);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({280, 420});

    auto *centre = new QWidget(this);
    auto *rows = new QVBoxLayout(centre);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(top);
    rows->addWidget(split, 1);
    setCentralWidget(centre);

    lblRate = StatusLabel(this, "lblRate");
    lblErrors = StatusLabel(this, "lblErrors");
    lblPort = StatusLabel(this, "lblPort");
    lblElapsed = StatusLabel(this, "lblElapsed");
    lblRecording = StatusLabel(this, "lblRecording");
    statusBar()->addWidget(lblRate);
    statusBar()->addWidget(lblErrors, 1);
    statusBar()->addPermanentWidget(lblPort);
    statusBar()->addPermanentWidget(lblElapsed);
    statusBar()->addPermanentWidget(lblRecording);

    Ticker = new QTimer(this);
    Ticker->setInterval(RefreshMs);
    connect(Ticker, &QTimer::timeout, this, [this] { RefreshViews(); });

    connect(Run.get(), &TLiveRun::Arrived, this, [this] { Arrive(); });
    connect(Run.get(), &TLiveRun::Ended, this, &TDashWindow::Ended);
    connect(Run.get(), &TLiveRun::RecordingChanged, this, &TDashWindow::RecordingChanged);
    connect(btnConnect, &QPushButton::clicked, this, [this] { Connect(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { Stop(); });
    connect(btnRecord, &QPushButton::toggled, this, [this](bool on) { SetRecording(on); });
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
    connect(cbProfile, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (Filling || index < 0)
            return;
        const std::string path = Local(cbProfile->itemData(index).toString());
        for (const TStreamProfile &s : Streams)
            if (s.Path == path) {
                ChooseStream(Gui::FromStd(s.Name));
                return;
            }
        if (!path.empty())
            ChooseProfileFile(FromLocal(path));
    });
    connect(cbPort, &QComboBox::currentIndexChanged, this, [this] {
        if (!Filling)
            ChoosePort(cbPort->currentText());
    });
    connect(btnSettings, &QPushButton::clicked, this, [this] {
        TSettingsDialog dialog(this);
        dialog.Load(Port);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.Store(Port);
        Gui::Guard(this, [this] { Settings.Save(Port); });
    });
    connect(Plots, &TPlotArea::LayoutChanged, this, [this] { SaveLayout(); });
    connect(Plots, &TPlotArea::CursorChosen, this, [this](double x) {
        if (Drive)
            if (const std::optional<std::size_t> row = Drive->RowAt(x))
                SetCursor(*row);
    });
    connect(sldCursor, &QSlider::valueChanged, this, [this](int value) {
        if (Drive && value >= 0)
            SetCursor(static_cast<std::size_t>(value));
    });
    connect(Plots->rbLast1, &QRadioButton::toggled, this, [this] { Settings.Write("Span", QString::number(Plots->Window())); });
    connect(Plots->rbLast5, &QRadioButton::toggled, this, [this] { Settings.Write("Span", QString::number(Plots->Window())); });
    connect(Plots->rbLast15, &QRadioButton::toggled, this, [this] { Settings.Write("Span", QString::number(Plots->Window())); });

    if (const int span = Settings.Read("Span").toInt(); span == 60 || span == 300 || span == 900)
        Plots->SetWindow(span);
    {
        Filling = true;
        const QString port = Gui::FromStd(Port.Port);
        if (cbPort->findText(port) < 0 && !port.isEmpty())
            cbPort->addItem(port);
        cbPort->setCurrentIndex(std::max(0, cbPort->findText(port)));
        Filling = false;
    }
    FillProfiles();
    const QString stream = Settings.Read("Stream");
    const QString file = Settings.Read("Profile");
    if (!stream.isEmpty())
        ChooseStream(stream);
    else if (!file.isEmpty() && QFileInfo::exists(file))
        ChooseProfileFile(file);
    ShowDevice();
    ShowIdle();
    resize(1100, 760);
    Ticker->start();
}

TDashWindow::~TDashWindow() { Run->Finish(); }

void TDashWindow::closeEvent(QCloseEvent *event)
{
    Run->Finish();
    QMainWindow::closeEvent(event);
}

bool TDashWindow::Running() const { return Run->isRunning(); }

void TDashWindow::FillProfiles()
{
    Filling = true;
    cbProfile->clear();
    for (const TStreamProfile &s : Streams) {
        cbProfile->addItem(StreamLabel(s), FromLocal(s.Path));
        cbProfile->setItemData(cbProfile->count() - 1, Gui::FromStd(s.Engines), Qt::ToolTipRole);
    }
    if (!ProfilePath.empty() && cbProfile->findData(FromLocal(ProfilePath)) < 0)
        cbProfile->addItem(ProfileLabel, FromLocal(ProfilePath));
    cbProfile->setCurrentIndex(cbProfile->findData(FromLocal(ProfilePath)));
    Filling = false;
}

bool TDashWindow::ChooseStream(const QString &name)
{
    const std::optional<TStreamProfile> found = FindStream(Gui::ToStd(name), StreamFolders());
    if (!found) {
        QStringList names;
        for (const TStreamProfile &s : Streams)
            names << Gui::FromStd(s.Name);
        Gui::ShowError(this, QStringLiteral("There is no stream profile called \"%1\" (%2)")
                                 .arg(name, names.isEmpty() ? QStringLiteral("none are installed")
                                                            : QStringLiteral("there are ") + names.join(QStringLiteral(", "))));
        return false;
    }
    if (!LoadProfile(found->Path, StreamLabel(*found)))
        return false;
    Settings.Write("Stream", Gui::FromStd(found->Name));
    Settings.Write("Profile", QString());
    return true;
}

QString TDashWindow::StreamLabel(const TStreamProfile &stream)
{
    QString label = Gui::FromStd(stream.Name);
    if (!stream.Years.empty())
        label += QStringLiteral("  ") + Gui::FromStd(stream.Years);
    if (!stream.Engines.empty())
        label += QStringLiteral("  ") + Gui::FromStd(stream.Engines);
    return label;
}

bool TDashWindow::ChooseProfileFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        Gui::ShowError(this, QStringLiteral("Cannot read the profile %1").arg(path));
        return false;
    }
    if (!LoadProfile(Local(info.absoluteFilePath()), info.fileName()))
        return false;
    Settings.Write("Profile", info.absoluteFilePath());
    Settings.Write("Stream", QString());
    return true;
}

bool TDashWindow::LoadProfile(const std::string &path, const QString &label)
{
    if (Running())
        return false;
    Lines lines, codeLines;
    auto values = std::make_unique<TValues>();
    auto codes = std::make_unique<TCodes>();
    const bool read = Gui::Guard(this, [&] {
        const TProfileFile loaded(path);   // a definition (.adx, .ads) read as a profile
        const TIniFile &profile = loaded.Ini();
        lines = ReadValueLines(profile);
        values->Compile(lines);
        codeLines = ReadCodeLines(profile);
        codes->Compile(codeLines);
        (void)ReadReplyLengths(profile);   // refused here rather than at Connect
    });
    if (!read) {
        FillProfiles();   // back to the profile in use
        return false;
    }
    const QString reopen = Drive ? DrivePath : QString();
    LeaveDrive();
    ProfilePath = path;
    ProfileLabel = label;
    ValueLines = std::move(lines);
    CodeLines = std::move(codeLines);
    Session.reset();
    Plots->SetSource(nullptr, TPlotArea::TMode::Live);
    Named = std::move(values);
    Troubles = std::move(codes);
    grpCodes->setVisible(!Troubles->Empty());
    tblCodes->setRowCount(0);
    Tiles->SetValues(*Named);
    Plots->SetValues(*Named, SavedLayout());
    FillProfiles();
    setWindowTitle(QStringLiteral("%1 - Brivano Dashboard").arg(label));
    ShowIdle();
    if (!reopen.isEmpty())
        LoadDrive(reopen);   // the drive read again with this profile's values
    return true;
}

std::vector<std::vector<std::size_t>> TDashWindow::SavedLayout() const
{
    std::vector<std::vector<std::size_t>> layout;
    if (!Named)
        return layout;
    const QStringList plots = Settings.Read("Plots").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &plot : plots) {
        std::vector<std::size_t> indexes;
        for (const QString &name : plot.split(QLatin1Char(','), Qt::SkipEmptyParts))
            for (std::size_t i = 0; i < Named->Size(); ++i)
                if (Gui::FromStd(Named->Defs()[i].Name) == name)
                    indexes.push_back(i);
        if (!indexes.empty())
            layout.push_back(indexes);
    }
    return layout;
}

void TDashWindow::SaveLayout()
{
    if (!Named)
        return;
    QStringList plots;
    for (const auto &indexes : Plots->Layout()) {
        QStringList names;
        for (std::size_t i : indexes)
            names << Gui::FromStd(Named->Defs()[i].Name);
        plots << names.join(QLatin1Char(','));
    }
    Settings.Write("Plots", plots.join(QLatin1Char(';')));
}

void TDashWindow::ChoosePort(const QString &port)
{
    if (Running())
        return;
    if (cbPort->currentText() != port) {
        Filling = true;
        if (cbPort->findText(port) < 0)
            cbPort->addItem(port);
        cbPort->setCurrentIndex(cbPort->findText(port));
        Filling = false;
    }
    Port.Port = Gui::ToStd(port);
    Gui::Guard(this, [this] { Settings.Save(Port); });
    ShowDevice();
}

void TDashWindow::ShowDevice()
{
    lblDevice->setText(FromLocal(PortDeviceLine(IntOrDefault(Port.Port, 0), Api ? *Api : RealSerialApi(),
                                                PortUser::Current())));
}

bool TDashWindow::Connect()
{
    if (Running())
        return false;
    if (ProfilePath.empty()) {
        Gui::ShowError(this, QStringLiteral("Choose a profile to connect with"));
        return false;
    }
    return Gui::Guard(this, [this] {
        TLiveRun::TStart start;
        start.Setup = Settings.Load(ProfilePath);
        start.Setup.Port = Port.Port;
        start.Macro = StreamMacro;
        start.Values.Compile(ValueLines);
        start.Codes.Compile(CodeLines);
        start.Lengths = ReadReplyLengths(LoadProfileFile(ProfilePath).Ini());
        start.Record = RecordNext;
        start.Api = Api;
        start.Clock = RunClock;
        // What is on screen (a session, a drive) stays until the port opens.
        Opening = std::make_unique<TSession>(Named->Size(), Troubles.get());
        LiveOpened = false;
        Run->Begin(std::move(start));
        Recorded = RecordNext;
        RecordNext.reset();
        LastError.clear();
        RateSamples.clear();
        Dirty = true;
        ShowIdle();
        RefreshViews();
    });
}

void TDashWindow::Stop() { Run->Stop(); }

void TDashWindow::Arrive()
{
    TLiveRun::TBatch batch = Run->Take();
    if (batch.Opened && Opening) {
        LeaveDrive();
        Session = std::move(Opening);
        Plots->SetSource(&Session->Series(), TPlotArea::TMode::Live);
        LiveOpened = true;
        Elapsed.start();
        RateSamples.clear();
    }
    if (Session)
        for (const TDecodedRow &row : batch.Rows)
            Session->Add(row);
    if (!batch.Errors.empty())
        LastError = batch.Errors.back();
    Dirty = true;
}

void TDashWindow::Ended(bool opened, const QString &message)
{
    Run->wait();
    Arrive();
    if (LiveOpened)
        RunMs = Elapsed.elapsed();
    Opening.reset();
    RefreshViews();
    Recorded.reset();
    if (btnRecord->isChecked()) {
        const QSignalBlocker quiet(btnRecord);
        btnRecord->setChecked(false);
    }
    ShowIdle();
    if (!message.isEmpty())
        Gui::ShowError(this, opened ? message : Gui::MessageText(Local(message)));
    emit RunEnded();
}

void TDashWindow::RecordingChanged(bool on, const QString &error)
{
    if (!on) {
        Recorded.reset();
        if (btnRecord->isChecked()) {
            const QSignalBlocker quiet(btnRecord);
            btnRecord->setChecked(false);
        }
    }
    ShowStatus();
    if (!error.isEmpty())
        Gui::ShowError(this, error);
}

std::optional<TRecording> TDashWindow::AskRecordingFiles()
{
    QFileDialog dialog(this, QStringLiteral("Record a trace and a CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Traces (*.alt)")});
    dialog.setDefaultSuffix(QStringLiteral("alt"));
    std::optional<QString> chosen = Gui::RunSaveDialog(dialog);
    if (!chosen)
        return std::nullopt;
    QString trace = *chosen;
    if (!trace.endsWith(QStringLiteral(".alt")))
        trace += QStringLiteral(".alt");   // only a trace name: the profile is never written over
    const QString csv = trace.left(trace.size() - 4) + QStringLiteral(".csv");
    QStringList there;
    for (const QString &f : {trace, csv})
        if (QFileInfo::exists(f))
            there << QFileInfo(f).fileName();
    if (!there.isEmpty() &&
        !Gui::AskYesNo(this, QStringLiteral("Record"),
                       QStringLiteral("%1 already exists. Do you want to replace it?").arg(there.join(QStringLiteral(" and ")))))
        return std::nullopt;
    TRecording files{Local(trace), Named && !Named->Empty() ? Local(csv) : std::string()};
    // Looked at before anything is opened: what could not be written, or
    // would eat a file the dashboard reads, is refused with the reason.
    for (const auto &[what, path] : {std::pair("trace", files.Trace), std::pair("CSV file", files.Csv)}) {
        if (path.empty())
            continue;
        QString why;
        if (SameFile(path, ProfilePath) || SameFile(path, Local(Settings.Path())))
            why = QStringLiteral("it is a file the dashboard reads");
        else if (const TOutputCheck c = CheckOutputPath(path, true, TOutputKind::Stream);
                 c.Problem == TOutputProblem::NotAFile)
            why = QStringLiteral("it is not a file");
        else if (c.Problem == TOutputProblem::CannotWrite)
            why = QString::fromLocal8Bit(std::strerror(c.Errno));
        if (!why.isEmpty()) {
            Gui::ShowError(this, QStringLiteral("Cannot record the %1 %2: %3").arg(QLatin1String(what), FromLocal(path), why));
            return std::nullopt;
        }
    }
    return files;
}

void TDashWindow::SetRecording(bool on)
{
    if (!on) {
        RecordNext.reset();
        if (Running())
            Run->EndRecording();
        ShowStatus();
        return;
    }
    std::optional<TRecording> files = AskRecordingFiles();
    if (!files) {
        const QSignalBlocker quiet(btnRecord);
        btnRecord->setChecked(false);
        return;
    }
    if (Running()) {
        Recorded = files;
        Run->StartRecording(std::move(*files));
    } else {
        RecordNext = std::move(files);
    }
    ShowStatus();
}

bool TDashWindow::OpenLog(const QString &path)
{
    if (Running())
        return false;
    if (!Named) {
        Gui::ShowError(this, QStringLiteral("Choose the profile the drive was logged with, then open %1").arg(path));
        return false;
    }
    return LoadDrive(path);
}

bool TDashWindow::LoadDrive(const QString &path)
{
    TSetupValues setup;
    if (!Gui::Guard(this, [&] { setup = Settings.Load(ProfilePath); }))
        return false;
    const RunValues values = ReadRunValues(setup);
    const TFraming framing{static_cast<uint8_t>(values.MessageId), static_cast<uint8_t>(values.BaseLength)};
    std::unique_ptr<TDrive> drive;
    if (!Gui::Guard(this, [&] {
            drive = std::make_unique<TDrive>(Local(path), *Named, *Troubles, framing,
                                             ReadReplyLengths(LoadProfileFile(ProfilePath).Ini()));
        }))
        return false;
    LeaveDrive();
    Session.reset();
    Drive = std::move(drive);
    DrivePath = path;
    CursorBoard = TBoard(Named->Size(), Troubles.get());
    CursorRow.reset();
    Plots->SetSource(&Drive->Series(), TPlotArea::TMode::Drive);
    Plots->Refresh(Drive->End());
    {
        const QSignalBlocker quiet(sldCursor);
        sldCursor->setRange(0, std::max(0, static_cast<int>(Drive->Rows().size()) - 1));
        sldCursor->setSingleStep(1);
        sldCursor->setPageStep(100);
        sldCursor->setValue(0);
    }
    timeLine->setVisible(true);
    setWindowTitle(QStringLiteral("%1 - %2 - Brivano Dashboard").arg(QFileInfo(path).fileName(), ProfileLabel));
    SetCursor(0);
    ShowIdle();
    sldCursor->setFocus();
    if (const auto &damage = Drive->Summary().Damage)
        Gui::ShowError(this, QStringLiteral("%1 is damaged; the drive is shown up to %2")
                                 .arg(QFileInfo(path).fileName(), Gui::MessageText(damage->Text())));
    else if (Drive->Rows().empty())
        Gui::ShowPlain(this, QStringLiteral("%1 holds no reply with this profile's values or codes")
                                 .arg(QFileInfo(path).fileName()));
    return true;
}

void TDashWindow::LeaveDrive()
{
    if (!Drive)
        return;
    Plots->SetSource(nullptr, TPlotArea::TMode::Live);
    Plots->SetCursor(std::nullopt);
    Drive.reset();
    DrivePath.clear();
    CursorRow.reset();
    timeLine->hide();
    if (Named)
        setWindowTitle(QStringLiteral("%1 - Brivano Dashboard").arg(ProfileLabel));
}

void TDashWindow::SetCursor(std::size_t row)
{
    if (!Drive || Drive->Rows().empty())
        return;
    row = std::min(row, Drive->Rows().size() - 1);
    Drive->Advance(CursorBoard, CursorRow, row);
    CursorRow = row;
    if (sldCursor->value() != static_cast<int>(row)) {
        const QSignalBlocker quiet(sldCursor);
        sldCursor->setValue(static_cast<int>(row));
    }
    const TDecodedRow &at = Drive->Rows()[row];
    Plots->SetCursor(at.At);
    lblCursor->setText(QStringLiteral("reply %1 of %2 (%3 of %4)")
                           .arg(row + 1)
                           .arg(Drive->Rows().size())
                           .arg(Plots->Where(at.At))
                           .arg(Drive->Summary().Entries));
    Dirty = true;
    RefreshViews();
}

const TBoard *TDashWindow::Shown() const
{
    if (Drive)
        return &CursorBoard;
    return Session ? &Session->Board() : nullptr;
}

bool TDashWindow::Apply(const TDashOptions &options)
{
    if (!options.Stream.isEmpty() && !ChooseStream(options.Stream))
        return false;
    if (!options.Profile.isEmpty() && !ChooseProfileFile(options.Profile))
        return false;
    if (!options.Port.isEmpty())
        ChoosePort(options.Port);
    if (!options.Log.isEmpty())
        return OpenLog(options.Log);
    if (options.Connect)
        return Connect();
    return true;
}

void TDashWindow::ShowIdle()
{
    const bool running = Running();
    cbProfile->setEnabled(!running);
    btnProfile->setEnabled(!running);
    cbPort->setEnabled(!running);
    btnSettings->setEnabled(!running);
    btnConnect->setEnabled(!running && Named);
    btnStop->setEnabled(running);
    btnOpenLog->setEnabled(!running);
    ShowStatus();
}

void TDashWindow::ShowStatus()
{
    if (Drive) {
        const TLogSummary &sum = Drive->Summary();
        lblRate->setText(QStringLiteral("%1: %2 replies of %3 exchanges")
                             .arg(QFileInfo(DrivePath).fileName())
                             .arg(Drive->Rows().size())
                             .arg(sum.Entries));
        lblErrors->setText(sum.Failed == 0 ? QStringLiteral("No failed exchanges")
                                           : QStringLiteral("Failed exchanges: %1").arg(sum.Failed));
        lblPort->clear();
        lblElapsed->clear();
        lblRecording->setText(sum.Damage ? QStringLiteral("Damaged at %1").arg(Gui::MessageText(sum.Damage->Text()))
                                         : QStringLiteral("Played back"));
        return;
    }
    // Until the port opens the clock and the rate are the last run's.
    const bool running = Running() && LiveOpened;
    const qint64 now = Elapsed.isValid() ? Elapsed.elapsed() : 0;
    const int exchanges = Run->Exchanges();
    if (running) {
        RateSamples.emplace_back(now, exchanges);
        while (RateSamples.size() > 2 && now - RateSamples.front().first > RateWindowMs)
            RateSamples.pop_front();
    }
    double rate = 0;
    if (running && RateSamples.size() >= 2 && RateSamples.back().first > RateSamples.front().first)
        rate = 1000.0 * (RateSamples.back().second - RateSamples.front().second) /
               static_cast<double>(RateSamples.back().first - RateSamples.front().first);
    lblRate->setText(running || exchanges > 0 ? QStringLiteral("%1 exchanges/s").arg(rate, 0, 'f', 1)
                                              : QStringLiteral("Not connected"));
    const int errors = Run->Failures();
    QString errorText = errors == 0 ? QStringLiteral("No errors") : QStringLiteral("Errors: %1").arg(errors);
    if (errors > 0 && !LastError.empty())
        errorText += QStringLiteral(" (last: %1)").arg(Gui::MessageText(LastError));
    lblErrors->setText(errorText);
    lblPort->setText(QStringLiteral("Port %1").arg(Gui::FromStd(Port.Port)));
    lblElapsed->setText(Elapsed.isValid() ? Clock(running ? now : RunMs) : QString());
    if (Recorded && Run->Recording())
        lblRecording->setText(QStringLiteral("Recording %1").arg(QFileInfo(FromLocal(Recorded->Trace)).fileName()));
    else if (RecordNext)
        lblRecording->setText(QStringLiteral("Records %1 on Connect").arg(QFileInfo(FromLocal(RecordNext->Trace)).fileName()));
    else
        lblRecording->setText(QStringLiteral("Not recording"));
}

void TDashWindow::RefreshViews()
{
    if (Running() && Elapsed.isValid())
        Dirty = true;   // the live span moves on even when nothing comes
    if (Dirty && Drive) {
        Tiles->Show(CursorBoard);
        ShowCodes(CursorBoard);
    } else if (Dirty && Session) {
        Tiles->Show(Session->Board(), Greyed());
        ShowCodes(Session->Board());
        const double seconds = LiveOpened && Running() ? Run->Now() : 0;
        Plots->Refresh(std::max(Session->Board().LastAt(), seconds));
    }
    Dirty = false;
    ShowStatus();
    ShowLink();
}

// A tile is live while the run that fills it goes on, its replies pass and
// its own message still comes; else it is greyed.
std::vector<bool> TDashWindow::Greyed() const
{
    const TBoard &board = Session->Board();
    const double now = Run->Now();
    const bool live = Running() && LiveOpened && Run->LinkState().State(now) == TLinkState::TState::Live;
    std::vector<bool> greyed(board.Tiles().size(), !live);
    if (live)
        for (std::size_t i = 0; i < greyed.size(); ++i)
            greyed[i] = board.Ages().Freshness(i, now) == TFreshness::Stale;
    return greyed;
}

void TDashWindow::ShowLink()
{
    QString text;
    bool lost = false;
    if (Running() && LiveOpened && !Drive) {
        const double now = Run->Now();
        const TLinkState link = Run->LinkState();
        switch (link.State(now)) {
        case TLinkState::TState::Live:
            break;
        case TLinkState::TState::Waiting:
            text = QStringLiteral("Waiting for a reply from the module on port %1").arg(Gui::FromStd(Port.Port));
            break;
        case TLinkState::TState::Lost:
            lost = true;
            text = QStringLiteral("Connection lost: %1").arg(Gui::MessageText(link.Why(now)));
            if (link.PortDown())
                text += QStringLiteral(" (opening port %1 again every %2 s)")
                            .arg(Gui::FromStd(Port.Port))
                            .arg(LiveReconnectMs / 1000.0);
            break;
        }
    }
    if (lblLink->text() != text)
        lblLink->setText(text);
    if (lblLink->property("lost").toBool() != lost || lblLink->styleSheet().isEmpty()) {
        lblLink->setProperty("lost", lost);
        lblLink->setStyleSheet(lost ? QStringLiteral("QLabel { background: #b3261e; color: white; font-weight: bold; "
                                                     "padding: 4px; }")
                                    : QStringLiteral("QLabel { background: palette(midlight); padding: 4px; }"));
    }
    lblLink->setVisible(!text.isEmpty());
}

// The codes set now, then those seen set before and cleared since, greyed.
void TDashWindow::ShowCodes(const TBoard &board)
{
    if (!Troubles)
        return;
    const auto &states = board.Codes().States();
    std::vector<std::size_t> order;
    for (bool set : {true, false})
        for (std::size_t i = 0; i < states.size(); ++i)
            if (states[i].FirstSeen && states[i].Set == set)
                order.push_back(i);
    tblCodes->setRowCount(static_cast<int>(order.size()));
    const QColor cleared = palette().color(QPalette::Disabled, QPalette::Text);
    for (std::size_t r = 0; r < order.size(); ++r) {
        const TCodeDef &def = Troubles->Defs()[order[r]];
        const auto &state = states[order[r]];
        const QString seen = Plots->Where(*state.FirstSeen) + (state.Set ? QString() : QStringLiteral(", cleared"));
        const QString cells[] = {QString::number(def.Number), Gui::FromStd(def.Text), seen};
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem *item = tblCodes->item(static_cast<int>(r), c);
            if (!item) {
                item = new QTableWidgetItem;
                tblCodes->setItem(static_cast<int>(r), c, item);
            }
            if (item->text() != cells[c])
                item->setText(cells[c]);
            item->setForeground(state.Set ? palette().color(QPalette::Text) : cleared);
        }
    }
}

// Play back: the arrow keys step reply by reply wherever the focus is.
void TDashWindow::keyPressEvent(QKeyEvent *event)
{
    // Steps in rows: a reply, a hundred, and (far enough) the ends.
    static const std::pair<int, long long> Steps[] = {{Qt::Key_Left, -1},      {Qt::Key_Right, 1},
                                                      {Qt::Key_PageUp, -100},  {Qt::Key_PageDown, 100},
                                                      {Qt::Key_Home, LLONG_MIN}, {Qt::Key_End, LLONG_MAX}};
    if (Drive && CursorRow)
        for (const auto &[key, step] : Steps)
            if (event->key() == key) {
                const auto last = static_cast<long long>(Drive->Rows().size()) - 1;
                const auto at = static_cast<long long>(*CursorRow);
                const long long to = step == LLONG_MIN ? 0 : step == LLONG_MAX ? last : at + step;
                SetCursor(static_cast<std::size_t>(std::clamp(to, 0LL, last)));
                return;
            }
    QMainWindow::keyPressEvent(event);
}
