// The window's menus and keys, its gauges and their layout per profile,
// clearing the module's codes, and a window that fits the screen.

#include "DashWindow.h"
#include "DashWindowParts.h"

#include "Common.h"
#include "Gauges.h"
#include "Gui.h"
#include "LayoutDialog.h"
#include "Plot.h"
#include "PortAccess.h"
#include "SerialApi.h"
#include "Tiles.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QStatusBar>
#include <QTextEdit>

using namespace DashParts;

namespace {

// The macro of the stream profiles that clears the module's stored codes.
constexpr const char *ClearMacro = "Clear_Malf_Codes";
// Kept apart from the display text, which stays the plain number that NamePorts reads back.
constexpr int PortDeviceRole = Qt::UserRole + 7;

// Makes an action that belongs to `owner` and is freed with it; with no key given, as for clearing
// codes, it has no shortcut.
QAction *Action(QWidget *owner, const char *name, const QString &text, const QKeySequence &key = {})
{
    auto *a = new QAction(text, owner);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    owner->addAction(a);   // the key works while the menus are closed too
    return a;
}

// The port list: each number with the device it names ("1   /dev/ttyUSB0"),
// while the box itself shows the number alone.
class TPortDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString device = index.data(PortDeviceRole).toString();
        // Changes only the option used for painting a list entry, not the model, so the item's own
        // text stays the number.
        if (!device.isEmpty())
            option->text += QStringLiteral("   ") + device;
    }
};

} // namespace

// May be called again whenever the list or its devices change: each entry is worked out afresh and
// overwrites the old one.
void TDashWindow::NamePorts()
{
    // TPortDelegate has no Q_OBJECT of its own, so qobject_cast could not tell it from its base;
    // dynamic_cast can. The test keeps a repeated call from making another delegate.
    if (!cbPort->itemDelegate() || !dynamic_cast<TPortDelegate *>(cbPort->itemDelegate()))
        cbPort->setItemDelegate(new TPortDelegate(cbPort));
    for (int i = 0; i < cbPort->count(); ++i) {
        // "Port 2 is /dev/ttyUSB1: no such device: ..." -> "/dev/ttyUSB1 (no such device)"
        const QString line = FromLocal(PortDeviceLine(IntOrDefault(Gui::ToStd(cbPort->itemText(i)), 0),
                                                      Api ? *Api : RealSerialApi(), PortUser::Current()));
        // A line without ": " stays whole as the first part, and then no reason is added in
        // brackets.
        const QStringList parts = line.split(QStringLiteral(": "));
        QString device = parts.front();
        // In "Port 2 is /dev/ttyUSB1" the word is found at 6 and the device begins at 10, past its
        // four characters. A line without it is kept whole.
        if (const qsizetype is = device.indexOf(QStringLiteral(" is ")); is >= 0)
            device = device.mid(is + 4);
        if (parts.size() > 1)
            device += QStringLiteral(" (%1)").arg(parts[1]);
        // The list shows the short form, the tooltip the full line with everything after the
        // second colon.
        cbPort->setItemData(i, device, PortDeviceRole);
        cbPort->setItemData(i, line, Qt::ToolTipRole);
    }
}

// Needs the buttons, the filter field and the plots to exist already, since the actions are
// connected to them. Call it once: a second call would add the menus again.
void TDashWindow::BuildMenus()
{
    actOpenProfile = Action(this, "actOpenProfile", QStringLiteral("Open &profile…"), QKeySequence::Open);
    actOpenLog = Action(this, "actOpenLog", QStringLiteral("Open &log…"), QKeySequence(Qt::CTRL | Qt::Key_L));
    actSettings = Action(this, "actSettings", QStringLiteral("Port &settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    actQuit = Action(this, "actQuit", QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    actConnect = Action(this, "actConnect", QStringLiteral("&Connect"), QKeySequence(Qt::Key_F5));
    actStop = Action(this, "actStop", QStringLiteral("S&top"), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    actRecord = Action(this, "actRecord", QStringLiteral("&Record"), QKeySequence(Qt::CTRL | Qt::Key_R));
    actPause = Action(this, "actPause", QStringLiteral("&Pause plots"), QKeySequence(Qt::CTRL | Qt::Key_P));
    actMarker = Action(this, "actMarker", QStringLiteral("&Mark this moment"), QKeySequence(Qt::CTRL | Qt::Key_M));
    actClearCodes = Action(this, "actClearCodes", QStringLiteral("C&lear trouble codes…"));
    actGauges = Action(this, "actGauges", QStringLiteral("&Gauges…"), QKeySequence(Qt::CTRL | Qt::Key_G));
    actAddPlot = Action(this, "actAddPlot", QStringLiteral("&Add plot"), QKeySequence(Qt::CTRL | Qt::Key_N));
    actFind = Action(this, "actFind", QStringLiteral("&Find a value"), QKeySequence::Find);
    actFullScreen = Action(this, "actFullScreen", QStringLiteral("F&ull screen"), QKeySequence(Qt::Key_F11));
    actFullScreen->setCheckable(true);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({actOpenProfile, actOpenLog, actSettings});
    file->addSeparator();
    file->addAction(actQuit);
    QMenu *run = menuBar()->addMenu(QStringLiteral("&Run"));
    run->addActions({actConnect, actStop, actRecord, actPause, actMarker});
    run->addSeparator();
    run->addAction(actClearCodes);
    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addActions({actGauges, actAddPlot, actFind, actFullScreen});
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    // Made by the menu itself rather than by Action, so it has no key.
    QAction *keys = help->addAction(QStringLiteral("&Keys"));
    keys->setObjectName(QStringLiteral("actKeys"));

    // Each action does what its button does, so the two never differ.
    connect(actOpenProfile, &QAction::triggered, btnProfile, &QPushButton::click);
    // click() does nothing on a disabled button, so an action is held back whenever its button is,
    // without being disabled itself.
    connect(actOpenLog, &QAction::triggered, btnOpenLog, &QPushButton::click);
    connect(actSettings, &QAction::triggered, btnSettings, &QPushButton::click);
    connect(actQuit, &QAction::triggered, this, &QWidget::close);
    connect(actConnect, &QAction::triggered, btnConnect, &QPushButton::click);
    connect(actStop, &QAction::triggered, btnStop, &QPushButton::click);
    connect(actRecord, &QAction::triggered, btnRecord, &QPushButton::click);
    // click() works on a hidden button too, so the key is checked against what the user can see.
    connect(actPause, &QAction::triggered, this, [this] {
        if (Plots->btnPause->isVisible())
            Plots->btnPause->click();
    });
    connect(actMarker, &QAction::triggered, this, [this] {
        // A signal nobody is connected to would be lost without a word, so the key answers in the
        // status bar instead.
        if (isSignalConnected(QMetaMethod::fromSignal(&TDashWindow::MarkerRequested)))
            emit MarkerRequested();
        else
            statusBar()->showMessage(QStringLiteral("Marks are not kept in this version"), 3000);
    });
    connect(actClearCodes, &QAction::triggered, btnClearCodes, &QPushButton::click);
    connect(actGauges, &QAction::triggered, btnGauges, &QPushButton::click);
    connect(actAddPlot, &QAction::triggered, Plots->btnAddPlot, &QPushButton::click);
    // Selecting the old text lets the next key typed replace it.
    connect(actFind, &QAction::triggered, this, [this] {
        txtFilter->setFocus(Qt::ShortcutFocusReason);
        txtFilter->selectAll();
    });
    // Follows the check mark rather than the trigger, so code that sets the action checked
    // switches the window as well.
    connect(actFullScreen, &QAction::toggled, this, [this](bool on) { on ? showFullScreen() : showNormal(); });
    connect(keys, &QAction::triggered, this, [this] {
        Gui::ShowPlain(this, QStringLiteral(
            "Ctrl+O open a profile, Ctrl+L open a log, Ctrl+, port settings, Ctrl+Q quit\r"
            "F5 connect, Shift+F5 stop, Ctrl+R record, Ctrl+P pause or go on with the plots, Ctrl+M mark\r"
            "Ctrl+G gauges, Ctrl+N add a plot, Ctrl+F find a value, F11 full screen\r"
            "Playing a log back: Left and Right step a reply, Page Up and Page Down a hundred, Home and End go to the ends"));
    });
    btnConnect->setToolTip(QStringLiteral("Run the profile's data stream (F5)"));
    btnStop->setToolTip(QStringLiteral("Stop the run (Shift+F5)"));
    btnRecord->setToolTip(QStringLiteral("Record a trace and a CSV (Ctrl+R)"));
    btnOpenLog->setToolTip(QStringLiteral("Play a recorded drive back (Ctrl+L)"));
    btnProfile->setToolTip(QStringLiteral("Open a profile file (Ctrl+O)"));
    btnGauges->setToolTip(QStringLiteral("Choose the gauges and their warnings (Ctrl+G)"));

    // The arrow keys step a drive played back from whichever widget has the focus.
    qApp->installEventFilter(this);
}

// Installed on the application, so it sees the events of all its objects and must let through
// whatever it does not use. With no drive played back, every key passes.
bool TDashWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && Drive) {
        auto *widget = qobject_cast<QWidget *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Text fields keep their own cursor keys; other windows (a dialog) theirs.
        const bool typing = qobject_cast<QLineEdit *>(watched) || qobject_cast<QAbstractSpinBox *>(watched) ||
                            qobject_cast<QTextEdit *>(watched) ||
                            (qobject_cast<QComboBox *>(watched) && static_cast<QComboBox *>(watched)->isEditable());
        // A key press reaches the native window object before the widget with the focus. That
        // object is no QWidget and passes here; otherwise it could not be known whether the user
        // is typing. The keypad flag is ignored because arrow keys can carry it, while Shift, Ctrl
        // or Alt let the key go on. StepCursor comes last, so it moves only when all else holds,
        // and a key it does not take travels on.
        if (widget && widget->window() == this && !typing &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && StepCursor(key->key()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// A profile among the known streams keeps its gauges under its name, whatever its path; a file
// opened from elsewhere keeps them under the path.
std::string TDashWindow::LayoutKey() const
{
    for (const TStreamProfile &s : Streams)
        if (s.Path == ProfilePath)
            return s.Name;
    return ProfilePath;
}

void TDashWindow::ShowGauges()
{
    if (!Named)
        return;
    // The key depends on ProfilePath and Streams, so both must be up to date before this is
    // called.
    Gauged = Settings.ReadLayout(LayoutKey(), *Named);
    Gauges->SetLayout(*Named, Gauged);
    // Asked after SetLayout, so that the tiles hide what the new layout shows as gauges, not the
    // old one.
    Tiles->SetHidden(Gauges->Chosen());
    Tiles->SetUnits(Units);
}

void TDashWindow::SetGaugeLayout(const TDashLayout &layout, const TUnitChoice &units)
{
    if (!Named)
        return;
    // A failed save is reported, yet the new gauges and units still apply until the window closes
    // or another layout is loaded.
    if (!Settings.WriteLayout(LayoutKey(), layout) || !Settings.WriteUnits(units))
        Gui::ShowError(this, QStringLiteral("Cannot save the gauges in %1").arg(Settings.Path()));
    Units = units;
    Gauged = layout;
    Gauges->SetLayout(*Named, Gauged);
    Tiles->SetHidden(Gauges->Chosen());
    Tiles->SetUnits(Units);
    Dirty = true;
    RefreshViews();
}

void TDashWindow::EditGauges()
{
    if (!Named)
        return;
    TLayoutDialog dialog(*Named, Gauged, Units, this);
    // Leaving the dialog any other way changes nothing, on screen or in the settings.
    if (dialog.exec() == QDialog::Accepted)
        SetGaugeLayout(dialog.Layout(), dialog.Units());
}

// With a stream running this takes three steps, each begun by the end of the run before: the
// stream stops, the macro runs, the stream starts again. With none running, only the macro runs.
void TDashWindow::ClearCodes()
{
    // The flag is set from the stop until the stream is started again; a second request in that
    // time would attach its handlers twice.
    if (!Named || ReconnectAfterClear)
        return;
    if (!Gui::AskYesNo(this, QStringLiteral("Clear trouble codes"),
                       QStringLiteral("Clear the trouble codes stored in the module? Its record of them is lost; "
                                      "a fault still there sets its code again.")))
        return;
    // The stream is stopped for the clearing and run again after it.
    const bool streaming = Running();
    // Captures `streaming` by value, since it may run after this method has returned, when
    // Running() would no longer tell whether there was a stream.
    const auto clear = [this, streaming] {
        if (!Connect(ClearMacro)) {
            // Drops the flag, or the guard at the top would refuse every later attempt.
            ReconnectAfterClear = false;
            return;
        }
        ReconnectAfterClear = streaming;
        // Attached only once the macro's run has started, so a failed start leaves no handler
        // waiting for the end of some other run. Single shot, because the restarted stream ends
        // with the same signal.
        connect(this, &TDashWindow::RunEnded, this, [this] {
            statusBar()->showMessage(QStringLiteral("Clear_Malf_Codes sent"), 5000);
            if (ReconnectAfterClear) {
                ReconnectAfterClear = false;
                Connect();
            }
        }, Qt::SingleShotConnection);
    };
    if (streaming) {
        ReconnectAfterClear = true;
        // Connected before Stop, so the end of the run is not missed even if it is signalled from
        // inside that call.
        connect(this, &TDashWindow::RunEnded, this, clear, Qt::SingleShotConnection);
        Stop();
    } else {
        clear();
    }
}

void TDashWindow::FitScreen()
{
    // As large as it was made, but never past the screen it opens on.
    QSize size(1100, 760);
    // A window not yet placed may have no screen, so the primary one stands in; with neither, the
    // full size is used.
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // Width and height are cut separately: with 1366 x 768 free the window becomes 1100 x 738.
        size = size.boundedTo(room.size() - QSize(0, 30));   // the title bar
    }
    resize(size);
}

// Both phrases must match to the letter, the line break included; any other message comes back
// unchanged. "Can't create connection to com port." followed on a new line by "Windows error: 2"
// becomes "The port did not open." and "The system says: 2".
QString TDashWindow::PortWords(const QString &message)
{
    QString text = message;
    text.replace(QStringLiteral("Can't create connection to com port."), QStringLiteral("The port did not open."));
    text.replace(QStringLiteral("\nWindows error: "), QStringLiteral("\nThe system says: "));
    return text;
}
