// The setup window: its pages and controls, their events, the keyboard, and
// the operations of the window itself (input modes, radix, macro lists,
// compiling, the checksum button, the log check box).
#include "dlgSetup.h"

#include "Gui.h"
#include "SetupValues.h"
#include "TrafficPane.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <span>
#include <utility>

namespace {

// Descriptions and patterns alternate, separated by bars; a new log type needs both parts.
const char *const LogFilter = "Log only received data (*.alg)|*.alg|Binary data is extracted (*.alb)|*.alb|"
                              "Trace entire sent and received packets (*.alt)|*.alt";

const QColor Silver(192, 192, 192);
const QColor Navy(0, 0, 128);

// Geometry of the ALDL page's middle column (pixels).
constexpr int ModeX = 178;     // the input-mode radio buttons
// 178 + 76 = 254, which leaves four pixels before the fields at FieldX.
constexpr int ModeW = 76;
constexpr int FieldX = 258;    // their fields
constexpr int TopPanelH = 129;
// The box ends at 258 + 301 = 559; with the gap and the 21-pixel "<<" button the row ends at 584,
// inside the smallest width of 600. PlaceAldlPage adds to this width when the window grows.
constexpr int CmdWidth = 301;  // the command box at the window's smallest

// Arrow keys in a radio group, as the platform's groups have them: Up and
// Left choose the previous button, Down and Right the next, round from the
// last to the first.  Choosing is a click, whose handler may move the focus
// on (the focus goes to the chosen button first).
class ArrowKeyClicks : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key and false lets the button handle it as usual. The object
    // keeps no state, so one instance serves both radio groups.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // Arrows on the numeric keypad carry KeypadModifier, so that one is ignored; with Shift,
        // Ctrl or Alt the key is left alone.
        if (!button || !button->group() || (keyEvent->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const int key = keyEvent->key();
        const int step = key == Qt::Key_Up || key == Qt::Key_Left      ? -1
                         : key == Qt::Key_Down || key == Qt::Key_Right ? 1
                                                                       : 0;
        if (step == 0)
            return false;
        const QList<QAbstractButton *> buttons = button->group()->buttons();
        const qsizetype count = buttons.size();
        const qsizetype at = buttons.indexOf(button);
        // Starts one step away and stops short of the button itself, so disabled and hidden
        // buttons are passed over and a group without another usable one keeps its choice.
        for (qsizetype i = 1; i < count; ++i) {
            // The remainder of a negative number is negative in C++, hence the second one: from
            // button 0 of 3 with step -1, -1 % 3 is -1, plus 3 is 2, the last button.
            QAbstractButton *next = buttons[((at + step * i) % count + count) % count];
            if (next->isEnabled() && next->isVisible()) {
                next->setFocus(Qt::OtherFocusReason);
                next->click();
                break;
            }
        }
        // Swallowed even when no button was chosen, so that Qt's own arrow handling does not move
        // the focus as well.
        return true;
    }
};

// T must have a constructor that takes just the parent. Callers keep plain pointers and must not
// delete them.
template <class T>
T *Make(QWidget *parent, const char *name)
{
    auto *w = new T(parent);   // owned by its parent
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel *NewLabel(QWidget *parent, const char *name, const char *caption, int x, int y)
{
    auto *l = Make<QLabel>(parent, name);
    l->setText(QString::fromLatin1(caption));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The width comes from the caption in the current font, so the label needs its parent's font
    // by now. The height is then set to 21, the same as the fields, which lines the text up with
    // them.
    l->adjustSize();
    l->setGeometry(x, y, l->width(), 21);
    return l;
}

QLineEdit *NewEdit(QWidget *parent, const char *name, const char *hint, int x, int y, int w)
{
    auto *e = Make<QLineEdit>(parent, name);
    if (hint)
        e->setToolTip(QString::fromLatin1(hint));
    e->setGeometry(x, y, w, 21);
    return e;
}

QComboBox *NewList(QWidget *parent, const char *name, const char *hint, std::span<const char *const> items,
                   int x, int y, int w)
{
    auto *c = Make<QComboBox>(parent, name);
    c->setEditable(false);
    c->setToolTip(QString::fromLatin1(hint));
    for (const char *item : items)
        c->addItem(QString::fromLatin1(item));
    // Adding the first item to an empty box selects it; -1 takes that back, so a new list shows no
    // choice until one is set.
    c->setCurrentIndex(-1);
    c->setMaxVisibleItems(18);
    c->setGeometry(x, y, w, 21);
    return c;
}

QPushButton *NewButton(QWidget *parent, const char *name, const char *caption, const char *hint, int x, int y, int w,
                       int h)
{
    auto *b = Make<QPushButton>(parent, name);
    b->setText(QString::fromLatin1(caption));
    if (hint)
        b->setToolTip(QString::fromLatin1(hint));
    b->setGeometry(x, y, w, h);
    return b;
}

template <class T>
T *NewCaptionLeft(QWidget *parent, const char *name, const char *caption, const char *hint, int x, int y, int w)
{
    auto *b = Make<T>(parent, name);
    b->setText(QString::fromLatin1(caption));
    if (hint)
        b->setToolTip(QString::fromLatin1(hint));
    b->setGeometry(x, y, w, 21);
    return b;
}

// Text and background of a field or a text pane.
void SetFieldColours(QWidget *w, const QColor &background, const QColor &text)
{
    QPalette pal = w->palette();
    // All three groups are set because Qt otherwise draws inactive and disabled widgets in the
    // theme's colours. The disabled txtWaitMsg depends on this.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, background);
        pal.setColor(g, QPalette::Text, text);
    }
    w->setPalette(pal);
}

// Text and background of a check box or radio button (drawn in the button
// colour, its caption in the window-text colour); its box keeps the field
// colour so that it stays visible.
void SetColours(QWidget *w, const QColor &background, const QColor &text)
{
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Window, background);
        pal.setColor(g, QPalette::Button, background);
        pal.setColor(g, QPalette::WindowText, text);
        pal.setColor(g, QPalette::ButtonText, text);
    }
    w->setPalette(pal);
    // Without its own background the control would let whatever lies beneath show through; the Hex
    // and Dec buttons sit on top of the traffic pane.
    w->setAutoFillBackground(true);
}

QVBoxLayout *FillLayout(QWidget *page)
{
    // The layout belongs to the page. Without margins and spacing its content reaches the edges.
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// Building

TFSetup::TFSetup(QWidget *parent) : QDialog(parent)
{
    // The order matters. Filling lists and adding tabs emits signals, so the handlers are
    // connected only after building, when every control they touch exists. FormCreate comes last,
    // with the window complete, and what it changes does reach the handlers.
    BuildWindow();
    BindEvents();
    ChainTabOrder();
    RunGuarded([this] { FormCreate(); });
}

TFSetup::~TFSetup()
{
    FormDestroy();
}

void TFSetup::BuildWindow()
{
    setObjectName(QStringLiteral("FSetup"));
    setWindowTitle(QStringLiteral("Brivano - Macro Processor for Dashmere"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    // Set before any control is made: children inherit the font, and NewLabel measures its
    // captions in it.
    setFont(Gui::SansFont());
    setMinimumSize(600, 400);
    move(169, 100);
    resize(600, 400);

    QVBoxLayout *outer = FillLayout(this);
    tab = Make<QTabWidget>(this, "tab");
    // The stretch of 1 gives all extra height to the pages; the bottom panel keeps its fixed one.
    outer->addWidget(tab, 1);
    BuildAldlPage();
    BuildPortPage();
    BuildMacrosPage();
    BuildDebugPage();
    BuildHelpPage();
    BuildBottomPanel();
    outer->addWidget(Panel1);
    tab->setCurrentWidget(tsAldl);

    dlgSave = Make<QFileDialog>(this, "dlgSave");
    dlgSave->setOption(QFileDialog::DontUseNativeDialog);
    dlgSave->setOption(QFileDialog::DontConfirmOverwrite);   // the log asks itself
    dlgSave->setAcceptMode(QFileDialog::AcceptSave);
    dlgSave->setFileMode(QFileDialog::AnyFile);
    dlgSave->setDefaultSuffix(QStringLiteral("alg"));
    dlgSave->setDirectory(QDir::currentPath());   // where the profile lives
    dlgSave->setNameFilters(Gui::NameFilters(QString::fromLatin1(LogFilter)));

    SetInputEnable();   // created in the Chatter mode's state
    UpdateDefaultButton();
}

void TFSetup::BuildAldlPage()
{
    tsAldl = Make<QWidget>(tab, "tsAldl");
    tab->addTab(tsAldl, QStringLiteral("ALDL"));
    QVBoxLayout *page = FillLayout(tsAldl);

    pnlAldl = Make<QWidget>(tsAldl, "pnlAldl");
    pnlAldl->setFixedHeight(TopPanelH);
    page->addWidget(pnlAldl);

    gbAldl = Make<QGroupBox>(pnlAldl, "gbAldl");
    gbAldl->setTitle(QStringLiteral("ALDL settings:"));
    gbAldl->setGeometry(6, 2, 164, 123);
    Label12 = NewLabel(gbAldl, "Label12", "Message ID:", 10, 18);
    txtMsgID = NewEdit(gbAldl, "txtMsgID", "ALDL message ID", 81, 18, 34);
    // Beside the message ID, in the column of the fields below it.
    txtReplyID = NewEdit(gbAldl, "txtReplyID",
                         "Reply ID: the message ID of the module's replies, when it is not the message ID "
                         "(empty: the same)",
                         118, 18, 37);
    txtReplyID->setPlaceholderText(QStringLiteral("same"));
    Label13 = NewLabel(gbAldl, "Label13", "Base length:", 10, 44);
    txtLenID = NewEdit(gbAldl, "txtLenID", "ALDL base length", 118, 44, 37);
    chkEcho = NewCaptionLeft<Gui::CaptionLeftCheckBox>(gbAldl, "chkEcho", "Request echoed:",
                                        "Check this if the ALDL connector echoes each request", 9, 70, 124);
    Label14 = NewLabel(gbAldl, "Label14", "Wait:", 10, 96);
    txtWait = NewEdit(gbAldl, "txtWait", "Pause between requests", 118, 96, 37);

    rbChatter = NewCaptionLeft<Gui::CaptionLeftRadioButton>(pnlAldl, "rbChatter", "Chatter:", "Listen for chatter on the ALDL",
                                             ModeX, 8, ModeW);
    rbChatter->setChecked(true);
    txtPktSize = NewEdit(pnlAldl, "txtPktSize", "Break chatter into packets of this size", FieldX, 8, 41);
    lblLength = NewLabel(pnlAldl, "lblLength", "bytes per chatter packet.", FieldX + 46, 8);
    rbCmd = NewCaptionLeft<Gui::CaptionLeftRadioButton>(pnlAldl, "rbCmd", "Command:", "Send an explicit command", ModeX, 35, ModeW);
    txtCmd = NewEdit(pnlAldl, "txtCmd", "Comma separated list of hex or decimal bytes", FieldX, 35, CmdWidth);
    btnAddChkSum = NewButton(pnlAldl, "btnAddChkSum", "<<", "Add checksum to command", FieldX + 305, 35, 21, 21);
    rbMacro = NewCaptionLeft<Gui::CaptionLeftRadioButton>(pnlAldl, "rbMacro", "Macro:", "Send a macro", ModeX, 62, ModeW);
    // Starts empty; AdvertiseMacros fills it from the macro memo.
    cbLiveMacro = NewList(pnlAldl, "cbLiveMacro", "Select macro to test", {}, FieldX, 62, 185);

    chkLog = NewCaptionLeft<Gui::CaptionLeftCheckBox>(pnlAldl, "chkLog", "Log:", "Select log file", ModeX, 98, ModeW);
    btnLiveTest = NewButton(pnlAldl, "btnLiveTest", "Run", "Send selection to the ALDL", FieldX, 96, 49, 25);
    btnLiveSkip = NewButton(pnlAldl, "btnLiveSkip", "Skip", "Skip infinite iteration loop", FieldX + 53, 96, 49, 25);
    btnLiveStop = NewButton(pnlAldl, "btnLiveStop", "Stop", "Stop sending commands to ALDL", FieldX + 106, 96, 49, 25);
    // Skip and Stop start disabled, as no run is under way. Escape in keyPressEvent looks at this
    // state too and does nothing while Stop is disabled.
    btnLiveSkip->setEnabled(false);
    btnLiveStop->setEnabled(false);

    // Radio buttons group by their parent's whole subtree; name the groups.
    auto *modes = new QButtonGroup(this);
    // The order of adding is the order in which ArrowKeyClicks walks through the buttons, so it
    // should follow the screen from top to bottom.
    for (QRadioButton *rb : {rbChatter, rbCmd, rbMacro})
        modes->addButton(rb);

    reScan = Make<TrafficPane>(tsAldl, "reScan");
    page->addWidget(reScan, 1);

    // Over the pane's top right corner, left of its scroll bar.
    rbHex = NewCaptionLeft<Gui::CaptionLeftRadioButton>(tsAldl, "rbHex", "Hex:", nullptr, 0, 0, 44);
    // Hex, Dec and the error field are children of the page but not in its layout, so the zero
    // position is only a placeholder: PlaceAldlPage sets the real one at each resize or layout
    // change.
    rbDec = NewCaptionLeft<Gui::CaptionLeftRadioButton>(tsAldl, "rbDec", "Dec:", nullptr, 0, 0, 44);
    auto *radix = new QButtonGroup(this);
    radix->addButton(rbHex);
    radix->addButton(rbDec);
    txtErrors = NewEdit(tsAldl, "txtErrors", nullptr, 0, 0, 53);
    txtErrors->setFrame(false);
    txtErrors->setFocusPolicy(Qt::ClickFocus);   // no tab stop
    for (QWidget *w : {static_cast<QWidget *>(rbHex), static_cast<QWidget *>(rbDec)})
        SetColours(w, Qt::black, Silver);
    SetFieldColours(txtErrors, Qt::black, Qt::red);
    // The filter reports the page's resize and layout events, on which PlaceAldlPage depends.
    tsAldl->installEventFilter(this);
}

void TFSetup::BuildPortPage()
{
    tsPort = Make<QWidget>(tab, "tsPort");
    tab->addTab(tsPort, QStringLiteral("Port"));

    gbPort = Make<QGroupBox>(tsPort, "gbPort");
    gbPort->setTitle(QStringLiteral("Port settings:"));
    gbPort->setGeometry(8, 8, 145, 164);
    Label11 = NewLabel(gbPort, "Label11", "Port:", 10, 20);
    cbPort = NewList(gbPort, "cbPort", "Com port number", PortItems, 58, 20, 75);
    Label5 = NewLabel(gbPort, "Label5", "Baud:", 10, 48);
    cbBaud = NewList(gbPort, "cbBaud", "Com port baud rate", BaudItems, 58, 48, 75);
    Label6 = NewLabel(gbPort, "Label6", "Data:", 10, 76);
    cbData = NewList(gbPort, "cbData", "Number of data bits", DataItems, 58, 76, 75);
    Label7 = NewLabel(gbPort, "Label7", "Parity:", 10, 104);
    cbParity = NewList(gbPort, "cbParity", "Parity bit", ParityItems, 58, 104, 75);
    Label8 = NewLabel(gbPort, "Label8", "Stop:", 10, 132);
    cbStop = NewList(gbPort, "cbStop", "Number of stop bits", StopItems, 58, 132, 75);

    // Read as one sentence down the left edge.
    gbTime = Make<QGroupBox>(tsPort, "gbTime");
    gbTime->setTitle(QStringLiteral("Timeouts:"));
    gbTime->setGeometry(161, 8, 225, 164);
    Label2 = NewLabel(gbTime, "Label2", "Read timeouts occur when more than...", 10, 20);
    txtT1 = NewEdit(gbTime, "txtT1", "0-1000 ms", 10, 42, 37);
    Label1 = NewLabel(gbTime, "Label1", "ms elapse between bytes.", 52, 42);
    Label9 = NewLabel(gbTime, "Label9", "or...", 10, 65);
    txtT2 = NewEdit(gbTime, "txtT2", "0-1000 ms", 10, 87, 37);
    Label3 = NewLabel(gbTime, "Label3", "(ms x bytes) elapse.", 52, 87);
    Label10 = NewLabel(gbTime, "Label10", "or...", 10, 110);
    txtT3 = NewEdit(gbTime, "txtT3", "0-1000 ms", 10, 132, 37);
    Label4 = NewLabel(gbTime, "Label4", "ms elapse.", 52, 132);

    lblDevice = NewLabel(tsPort, "lblDevice", "", 10, 180);
    // Plain text, because the line holds a device name or a reason: a "<" in it must not be taken
    // for markup.
    lblDevice->setTextFormat(Qt::PlainText);
    lblDevice->setToolTip(QStringLiteral("The device this port number names"));
    lblDevice->setWordWrap(true);
    lblDevice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Replaces the size NewLabel worked out, which for an empty caption has no room for text.
    lblDevice->setGeometry(10, 180, 560, 64);   // room for a long reason
}

void TFSetup::BuildMacrosPage()
{
    tsMacros = Make<QWidget>(tab, "tsMacros");
    tab->addTab(tsMacros, QStringLiteral("Macros"));
    QVBoxLayout *page = FillLayout(tsMacros);

    Splitter1 = Make<QSplitter>(tsMacros, "Splitter1");
    Splitter1->setOrientation(Qt::Horizontal);
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    page->addWidget(Splitter1);
    memWords = Make<QPlainTextEdit>(Splitter1, "memWords");
    memMacros = Make<QPlainTextEdit>(Splitter1, "memMacros");
    for (QPlainTextEdit *m : {memWords, memMacros}) {
        m->setLineWrapMode(QPlainTextEdit::NoWrap);   // one memo line is one line of text
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab moves on to the next control, so the tab order passes through the memos and the key
        // puts no tab character into a macro line.
        m->setTabChangesFocus(true);
        m->setMinimumWidth(30);
    }
    Splitter1->addWidget(memWords);
    Splitter1->addWidget(memMacros);
    Splitter1->setStretchFactor(0, 0);
    // With factors 0 and 1 the macro memo takes the extra width and the word memo keeps its own.
    Splitter1->setStretchFactor(1, 1);
    // QSplitter shares out the real width in this proportion, so the two numbers need not add up
    // to it.
    Splitter1->setSizes({125, 467});
}

void TFSetup::BuildDebugPage()
{
    tsDebug = Make<QWidget>(tab, "tsDebug");
    tab->addTab(tsDebug, QStringLiteral("Debug"));
    QVBoxLayout *page = FillLayout(tsDebug);

    Panel2 = Make<QWidget>(tsDebug, "Panel2");
    Panel2->setFixedHeight(73);
    page->addWidget(Panel2);
    Label18 = NewLabel(Panel2, "Label18", "Macro:", 8, 6);
    cbDummyMacro = NewList(Panel2, "cbDummyMacro", "Select macro to debug", {}, 48, 6, 169);
    btnDummyTest = NewButton(Panel2, "btnDummyTest", "Test", "Display macro output", 225, 4, 49, 25);
    btnDummySkip = NewButton(Panel2, "btnDummySkip", "Skip", "Skip infinite iteration loop", 278, 4, 49, 25);
    btnDummyStop = NewButton(Panel2, "btnDummyStop", "Stop", "Stop displaying macro output", 331, 4, 49, 25);
    btnDummySkip->setEnabled(false);
    btnDummyStop->setEnabled(false);
    txtWaitMsg = NewEdit(Panel2, "txtWaitMsg", nullptr, 388, 8, 180);
    txtWaitMsg->setText(QStringLiteral("Waiting..."));
    txtWaitMsg->setFrame(false);
    txtWaitMsg->setFocusPolicy(Qt::NoFocus);
    // In the panel's own colours and without a frame the field looks like plain text on the panel,
    // although it is disabled.
    SetFieldColours(txtWaitMsg, Panel2->palette().color(QPalette::Window), Panel2->palette().color(QPalette::WindowText));
    txtWaitMsg->setEnabled(false);
    txtWaitMsg->setVisible(false);
    Label22 = NewLabel(Panel2, "Label22", "This macro debugger does not send ALDL commands to the serial port.", 8, 32);
    Label23 = NewLabel(Panel2, "Label23",
                       "It only displays the data that would be sent to the serial port if/when the macro is executed.",
                       8, 49);

    reDebug = Make<TrafficPane>(tsDebug, "reDebug");
    page->addWidget(reDebug, 1);
}

void TFSetup::BuildHelpPage()
{
    tsHelp = Make<QWidget>(tab, "tsHelp");
    tab->addTab(tsHelp, QStringLiteral("Help"));
    QVBoxLayout *page = FillLayout(tsHelp);

    RichEdit1 = Make<QTextEdit>(tsHelp, "RichEdit1");
    RichEdit1->setFont(Gui::MonoFont());
    RichEdit1->setAcceptRichText(false);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setFocusPolicy(Qt::ClickFocus);   // no tab stop
    RichEdit1->setTabChangesFocus(true);
    SetFieldColours(RichEdit1, Navy, Silver);
    // Switched off while the text is loaded, so that Undo cannot take the help text away; later
    // changes can be undone again.
    RichEdit1->document()->setUndoRedoEnabled(false);
    RichEdit1->setPlainText(HelpText());
    RichEdit1->document()->setUndoRedoEnabled(true);
    page->addWidget(RichEdit1);
}

void TFSetup::BuildBottomPanel()
{
    Panel1 = Make<QWidget>(this, "Panel1");
    Panel1->setFixedHeight(37);
    btnDefault = NewButton(Panel1, "btnDefault", "&Defaults", "Reset default configuration", 8, 6, 75, 25);
    btnCompile = NewButton(Panel1, "btnCompile", "Com&pile", "Compile macros", 87, 6, 75, 25);
    // Belongs to the Macros page alone: tsMacrosShow shows it and AdvertiseMacros hides it when
    // the page is left.
    btnCompile->setVisible(false);
    // Only starting places for a window 600 wide; PlaceBottomPanel moves both buttons when the
    // panel is resized.
    btnOK = NewButton(Panel1, "btnOK", "&Ok", nullptr, 600 - 166, 6, 75, 25);
    btnCancel = NewButton(Panel1, "btnCancel", "&Cancel", nullptr, 600 - 83, 6, 75, 25);
    Panel1->installEventFilter(this);
}

void TFSetup::ChainTabOrder()
{
    // Follows the pages from left to right and ends with the bottom panel. Controls on hidden
    // pages and disabled ones are skipped by Qt, so a single chain serves every page. A new
    // control that takes the Tab key has to be entered here.
    const QList<QWidget *> order = {
        tab,
        txtMsgID, txtReplyID, txtLenID, chkEcho, txtWait,
        rbChatter, txtPktSize, rbCmd, txtCmd, btnAddChkSum, rbMacro, cbLiveMacro,
        chkLog, btnLiveTest, btnLiveSkip, btnLiveStop,
        rbHex, rbDec,
        cbPort, cbBaud, cbData, cbParity, cbStop, txtT1, txtT2, txtT3,
        memWords, memMacros,
        cbDummyMacro, btnDummyTest, btnDummySkip, btnDummyStop,
        btnCompile, btnDefault, btnOK, btnCancel,
    };
    // setTabOrder places its second widget right after its first, so the pairs must run from front
    // to back: tab to txtMsgID, txtMsgID to txtReplyID and so on.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

template <class Sender, class Signal>
void TFSetup::Bind(Sender *sender, Signal signal, void (TFSetup::*handler)())
{
    // The lambda takes no arguments, so whatever the signal carries (a checked state, an index) is
    // dropped and the handler reads the controls itself. With `this` as context the connection
    // ends with the window.
    connect(sender, signal, this, [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
}

void TFSetup::BindEvents()
{
    // clicked comes from the user or from click(), not from setChecked. Code that checks a mode
    // button must therefore call SetInputEnable itself.
    for (QRadioButton *rb : {rbChatter, rbCmd, rbMacro})
        Bind(rb, &QRadioButton::clicked, &TFSetup::SetInput);
    auto *arrows = new ArrowKeyClicks(this);
    for (QRadioButton *rb : {rbChatter, rbCmd, rbMacro, rbHex, rbDec})
        rb->installEventFilter(arrows);
    for (QRadioButton *rb : {rbHex, rbDec})
        Bind(rb, &QRadioButton::clicked, &TFSetup::SetRadix);
    Bind(btnAddChkSum, &QPushButton::clicked, &TFSetup::btnAddChkSumClick);
    Bind(chkLog, &QCheckBox::clicked, &TFSetup::chkLogClick);
    Bind(btnLiveTest, &QPushButton::clicked, &TFSetup::btnLiveTestClick);
    Bind(btnLiveSkip, &QPushButton::clicked, &TFSetup::btnLiveSkipClick);
    Bind(btnLiveStop, &QPushButton::clicked, &TFSetup::btnLiveStopClick);
    Bind(btnDummyTest, &QPushButton::clicked, &TFSetup::btnDummyTestClick);
    Bind(btnDummySkip, &QPushButton::clicked, &TFSetup::btnDummySkipClick);
    Bind(btnDummyStop, &QPushButton::clicked, &TFSetup::btnDummyStopClick);
    Bind(btnCompile, &QPushButton::clicked, &TFSetup::btnCompileClick);
    Bind(btnDefault, &QPushButton::clicked, &TFSetup::btnDefaultClick);
    Bind(cbPort, &QComboBox::currentIndexChanged, &TFSetup::ShowPortDevice);
    // Ok's result is set before its handler saves, so a failed save still closes.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            setResult(QDialog::Accepted);
            // The inner guard deals with a failing save on its own; with the outer one alone the
            // error would skip the done() below.
            Gui::Guard(this, [this] { btnOKClick(); });
            done(QDialog::Accepted);
        });
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { RunGuarded([this] { done(QDialog::Rejected); }); });
    // Connected directly since TabChanged needs the index; it guards the page handlers itself.
    connect(tab, &QTabWidget::currentChanged, this, [this](int index) { TabChanged(index); });
    // The only way to see the command box receive the focus, for which QLineEdit has no signal.
    txtCmd->installEventFilter(this);
}

void TFSetup::PlaceAldlPage()
{
    // The command box grows with the window; "<<" stays just right of it.
    txtCmd->resize(CmdWidth + std::max(0, width() - minimumWidth()), txtCmd->height());
    // QRect::right() is the last pixel inside, so 5 leaves a gap of four. In a window 700 wide the
    // box is 301 + 100 = 401 wide, ends at pixel 658, and the button starts at 663.
    btnAddChkSum->move(txtCmd->geometry().right() + 5, btnAddChkSum->y());

    const QRect pane = reScan->geometry();
    const int bar = reScan->verticalScrollBar()->sizeHint().width();
    // The last usable pixel of the pane: its right side less the frame, the width of the vertical
    // scroll bar and two pixels of air. The controls below are placed back from here.
    const int edge = pane.right() - reScan->frameWidth() - bar - 2;
    rbDec->setGeometry(edge - 46, pane.top() + 3, 46, 17);
    // Hex takes the 46 pixels that end at edge - 50 and Dec starts at edge - 46, which leaves four
    // between them.
    rbHex->setGeometry(edge - 96, pane.top() + 3, 46, 17);
    txtErrors->setGeometry(edge - 53, pane.top() + 21, 53, 17);
    for (QWidget *w2 : {static_cast<QWidget *>(rbHex), static_cast<QWidget *>(rbDec),
                        static_cast<QWidget *>(txtErrors)})
        w2->raise();
}

void TFSetup::PlaceBottomPanel()
{
    const int w = Panel1->width();
    // Cancel must move first, as Ok is placed from it. With a panel 700 wide Cancel goes to 700 -
    // 8 - 75 = 617 and Ok to 617 - 4 - 75 = 538.
    btnCancel->move(w - 8 - btnCancel->width(), btnCancel->y());
    btnOK->move(btnCancel->x() - 4 - btnOK->width(), btnOK->y());
}

// ---------------------------------------------------------------------------
// Events

void TFSetup::RunGuarded(const std::function<void()> &fn)
{
    // Counts the handlers now running, one inside the other. Say Run is clicked (depth 1) and,
    // while it processes messages, Cancel (depth 2): done() only notes the result, the inner
    // return leaves depth 1 and nothing closes, and when Run returns both depths are 0 and the
    // window closes here.
    ++HandlerDepth;
    Gui::Guard(this, fn);
    --HandlerDepth;
    if (HandlerDepth == 0 && ProcessDepth == 0 && PendingDone) {
        // The result is copied and the request cleared before done() runs, so it is carried out
        // once.
        const int result = *PendingDone;
        PendingDone.reset();
        done(result);
    }
}

void TFSetup::done(int result)
{
    // A run that lets the window process its messages closes it only after
    // its handler has returned.
    if (ProcessDepth > 0) {
        // A later request replaces an earlier one, so the last button pressed decides the result.
        // It is carried out by RunGuarded, so a handler that calls ProcessMessages must itself be
        // started through RunGuarded.
        PendingDone = result;
        return;
    }
    PendingDone.reset();
    const bool wasActive = Active;
    if (wasActive) {
        // Cleared before QDialog::done hides the window, because hideEvent would otherwise see the
        // showing as still open and run FormDeactivate and PageHide a second time.
        Active = false;
        Gui::Guard(this, [this] { FormDeactivate(); });
    }
    // FormDeactivate has run with the window still visible; PageHide follows once it is hidden.
    // Neither runs when the window was not active.
    QDialog::done(result);
    if (wasActive)
        Gui::Guard(this, [this] { PageHide(tab->widget(FrontPage)); });
}

void TFSetup::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored,
    // and does not start a new showing.
    if (event->spontaneous() || Active)
        return;
    Active = true;   // once per showing; message boxes do not count as leaving
    // Read afresh, as the page may have been changed while the window was hidden. TabChanged and
    // the closing code both take the page to hide from FrontPage.
    FrontPage = tab->currentIndex();
    UpdateDefaultButton();
    RunGuarded([this] { PageShow(tab->widget(FrontPage)); });
    RunGuarded([this] { FormActivate(); });
}

void TFSetup::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // After a normal close Active is already false, so this returns and done() finishes the work.
    // Minimising is spontaneous and leaves the showing open.
    if (event->spontaneous() || !Active)
        return;
    // Hidden without done(): close the showing all the same.
    Active = false;
    Gui::Guard(this, [this] { FormDeactivate(); });
    Gui::Guard(this, [this] { PageHide(tab->widget(FrontPage)); });
}

void TFSetup::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool escape = key == Qt::Key_Escape || event->matches(QKeySequence::Cancel);
    if (!enter && !escape) {
        // Other keys go to QDialog. Enter and Escape must not get there, as it would click the
        // default button or reject the dialog.
        QDialog::keyPressEvent(event);
        return;
    }
    // Neither key ever closes the window.
    event->accept();
    // The keypad's Enter carries KeypadModifier and counts as plain Enter. With other modifiers
    // the key is accepted but does nothing.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return;
    QWidget *page = tab->currentWidget();
    if (enter) {
        if (qobject_cast<QPushButton *>(focusWidget()))
            return;   // a focused button answers Enter itself
        // Must name the same buttons as UpdateDefaultButton marks; on the other pages there is
        // none and Enter does nothing.
        QPushButton *def = page == tsAldl ? btnLiveTest : page == tsDebug ? btnDummyTest : nullptr;
        if (def && def->isEnabled())
            def->click();
    } else {
        // Escape stops the run of the page in front. The Stop button's state decides, so it has to
        // be enabled for as long as Escape is to work.
        QPushButton *stop = page == tsAldl ? btnLiveStop : page == tsDebug ? btnDummyStop : nullptr;
        if (stop && stop->isEnabled())
            stop->click();
    }
}

bool TFSetup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtCmd && event->type() == QEvent::FocusIn) {
        // Coming back to the window is not receiving the focus.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Tabbing or clicking into the box calls txtCmdDefault; switching back from another
        // program or closing a popup menu does not, so a half-typed command is left as it was.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            RunGuarded([this] { txtCmdDefault(); });
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        if (watched == tsAldl)
            PlaceAldlPage();
        else if (watched == Panel1)
            PlaceBottomPanel();
    }
    // The event is only observed: it goes on to the watched widget, which still has to take the
    // focus or the new size.
    return QDialog::eventFilter(watched, event);
}

void TFSetup::TabChanged(int index)
{
    const int old = FrontPage;
    // Updated before the handlers run, so that a close from within one of them hides the right
    // page.
    FrontPage = index;
    UpdateDefaultButton();
    // While the window is not shown only the page is noted; showEvent later runs PageShow for
    // whichever page is then in front.
    if (!Active || old == index)
        return;
    // The new page is shown first, then the old one hidden; a failing handler
    // does not stop the change.
    RunGuarded([this, index] { PageShow(tab->widget(index)); });
    RunGuarded([this, old] { PageHide(tab->widget(old)); });
}

void TFSetup::PageShow(QWidget *page)
{
    if (page == tsMacros)
        tsMacrosShow();
    else if (page == tsPort)
        ShowPortDevice();
}

// Runs on a change of tab and on closing. Leaving the ALDL or Debug page presses that page's Stop,
// and leaving the Macros page rebuilds both macro lists, so edits to the memo reach them only
// then.
void TFSetup::PageHide(QWidget *page)
{
    if (page == tsAldl)
        btnLiveStopClick();
    else if (page == tsMacros)
        AdvertiseMacros();
    else if (page == tsDebug)
        btnDummyStopClick();
}

void TFSetup::UpdateDefaultButton()
{
    QWidget *page = tab->widget(FrontPage);
    // At most one of the two is the default; on the Port, Macros and Help pages neither is.
    btnLiveTest->setDefault(page == tsAldl);
    btnDummyTest->setDefault(page == tsDebug);
}

void TFSetup::ProcessMessages()
{
    // While this is above 0, done() only notes its result, so the window is not closed under a
    // handler that is still running.
    ++ProcessDepth;
    struct Leave {
        int &depth;
        // A destructor takes the count back even when an exception leaves the call; a count left
        // too high would keep the window from ever closing. Nested calls each undo their own step.
        ~Leave() { --depth; }
    } leave{ProcessDepth};
    Gui::ProcessMessages();
}

void TFSetup::Pause(int32_t ms)
{
    Gui::Pause(ms);
}

// ---------------------------------------------------------------------------
// Operations of the window

namespace {

// Where the focus goes once an input mode is chosen: the mode's field.
void FocusInputField(TFSetup &w)
{
    if (w.rbChatter->isChecked()) {
        w.txtPktSize->setFocus();
    } else if (w.rbCmd->isChecked()) {
        w.txtCmd->setFocus();
        w.txtCmdDefault();   // also when the window is not active and no focus event comes
    } else if (w.rbMacro->isChecked()) {
        w.cbLiveMacro->setFocus();
    }
}

} // namespace

void TFSetup::SetInput()
{
    // Enabling comes first, because a disabled field cannot take the focus.
    SetInputEnable();
    FocusInputField(*this);
}

void TFSetup::SetInputEnable()
{
    // Each mode switches on its own controls and off those of the others. The focus is not
    // touched, so BuildWindow can call this before the window is shown.
    EnableControl(txtPktSize, rbChatter->isChecked());
    EnableControl(lblLength, rbChatter->isChecked());
    EnableControl(txtCmd, rbCmd->isChecked());
    EnableControl(btnAddChkSum, rbCmd->isChecked());
    EnableControl(cbLiveMacro, rbMacro->isChecked());
}

void TFSetup::SetRadix()
{
    // btnAddChkSumClick changes the same field for a moment and puts it back, so the button chosen
    // here stays in force.
    AldlLink->Radix = rbHex->isChecked() ? 16 : 10;
}

void TFSetup::DialogControls(bool enable)
{
    btnDefault->setEnabled(enable);
    btnCompile->setEnabled(enable);
}

void TFSetup::AdvertiseMacros()
{
    // Both lists are rebuilt in step from the memo, an entry per line in the same order, so an
    // index means the same macro in both. An earlier choice is lost: the first macro is chosen, or
    // none when the memo is empty.
    cbLiveMacro->clear();
    cbDummyMacro->clear();
    for (const std::string &line : Gui::MemoLines(memMacros)) {
        const QString name = Gui::FromStd(LineName(line));
        cbLiveMacro->addItem(name);
        cbDummyMacro->addItem(name);
    }
    cbLiveMacro->setCurrentIndex(cbLiveMacro->count() > 0 ? 0 : -1);
    cbDummyMacro->setCurrentIndex(cbDummyMacro->count() > 0 ? 0 : -1);
    btnCompile->setVisible(false);
}

void TFSetup::tsMacrosShow()
{
    btnCompile->setVisible(true);
}

bool TFSetup::CompileMacros()
{
    try {
        // Takes the text as it stands in the memos, saved or not. A macro fault is shown and
        // reported as false; other exceptions pass on to the caller's guard.
        AldlLink->Macro->Compile(Gui::MemoLines(memMacros), Gui::MemoLines(memWords));
        return true;
    } catch (const EMacro &e) {
        ShowMessage(e.what());
        return false;
    }
}

void TFSetup::btnCompileClick()
{
    if (CompileMacros())
        Gui::ShowPlain(this, QStringLiteral("Compile Successful!"));
}

void TFSetup::btnAddChkSumClick()
{
    const std::string text = Gui::ToStd(txtCmd->text());
    uint8_t buf[AldlBufSize];
    // Room is kept for the checksum; a longer list is refused, not cut.
    int32_t n = TAldl::TextToBytes(text, buf, AldlBufSize - 1);
    // The checksum goes into the byte kept free above, and the returned count takes it in, so
    // BytesToText writes the command with its checksum.
    n = TAldl::AddChecksum(buf, n);

    // The rewritten command keeps the radix of its own first character.
    struct RadixBack {
        TAldl &link;
        int32_t radix;
        // Puts the radix back on every way out, also when the conversion below throws; the Hex and
        // Dec buttons would otherwise no longer match it.
        ~RadixBack() { link.Radix = radix; }
    } back{*AldlLink, AldlLink->Radix};
    // Only the very first character counts: "$F4,$57" is written back in hex, "244,87" in decimal,
    // and a list that mixes both comes out in the form it begins with. Must be set before
    // BytesToText.
    AldlLink->Radix = (!text.empty() && text[0] == '$') ? 16 : 10;
    txtCmd->setText(Gui::FromStd(AldlLink->BytesToText(buf, n)));
}

void TFSetup::chkLogClick()
{
    if (!chkLog->isChecked())
        return;   // an open log stays open
    const std::optional<QString> name = Gui::RunSaveDialog(*dlgSave);
    if (!name)
        return;   // cancelled: the box stays checked
    // The name is passed on in the encoding of the file system. When the log cannot be opened the
    // box is unchecked; setChecked emits no clicked, so this handler is not called again.
    if (!AldlLink->OpenLog(QFile::encodeName(*name).toStdString()))
        chkLog->setChecked(false);
}

void TFSetup::ShowPortDevice()
{
    // With no port chosen the text is empty and the number 0.
    const int32_t port = IntOrDefault(Gui::ToStd(cbPort->currentText()), 0);
    const SerialApi *api = AldlLink->SerialFunctions();
    // decodeName turns the bytes of a device path into text, the reverse of encodeName in
    // chkLogClick. Without serial functions the line is left blank. Runs when the port changes and
    // at each showing of the Port page.
    lblDevice->setText(api ? QFile::decodeName(QByteArray::fromStdString(PortDeviceLine(port, *api, DeviceUser())))
                           : QString());
}

// ---------------------------------------------------------------------------
// What the link object asks of the window

std::string TFSetup::MsgIdText()
{
    return Gui::ToStd(txtMsgID->text());
}

std::string TFSetup::BaseLenText()
{
    return Gui::ToStd(txtLenID->text());
}

AldlPortSettings TFSetup::PortSettings()
{
    AldlPortSettings s;
    // The texts are passed on as they stand in the controls, without a check; a list with no
    // choice gives an empty text. They are read anew at each call, so changes count from the next
    // one.
    s.Port = Gui::ToStd(cbPort->currentText());
    s.Baud = Gui::ToStd(cbBaud->currentText());
    s.Parity = Gui::ToStd(cbParity->currentText());
    s.Data = Gui::ToStd(cbData->currentText());
    s.Stop = Gui::ToStd(cbStop->currentText());
    s.T1 = Gui::ToStd(txtT1->text());
    s.T2 = Gui::ToStd(txtT2->text());
    s.T3 = Gui::ToStd(txtT3->text());
    return s;
}

void TFSetup::ShowMessage(const std::string &text)
{
    Gui::ShowPlain(this, Gui::MessageText(text));
}

bool TFSetup::AskYesNo(const std::string &caption, const std::string &text)
{
    return Gui::AskYesNo(this, Gui::MessageText(caption), Gui::MessageText(text));
}
