// The setup window driven by its controls: activation, the settings and the
// profile, the placement, the pages, the keys and the window's own buttons.
#include "WindowFixture.h"

#include "TrafficPane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using Gui::BoxKind;

namespace {

// The name is relative, so the tests and the window meet in the working directory. The window's
// own error text shows the same file as "./Dashmere.ini", which writeFailure compares letter by
// letter.
const char *const Settings = "Dashmere.ini";
// The window speaks of this file as ".\vs.ald" in its messages, but on disk it is plain vs.ald in
// the working directory. A test that compares a message needs the first form, and one that opens
// the file needs this one.
const char *const Profile = "vs.ald";

// Makes a later save fail at the open. The file has to exist already, since chmod creates nothing,
// and mode bits do not hold back a process with root's privileges, so the write failure tests need
// an ordinary user.
void ReadOnly(const char *path)
{
    ::chmod(path, 0444);
}

// How many of this process's open files are `path`.
int OpenCount(const std::string &path)
{
    int n = 0;
    // The links under /proc/self/fd hold absolute paths, so a relative name such as "capture.alg"
    // has to be made absolute before the two can be equal.
    const std::filesystem::path target = std::filesystem::absolute(path);
    // Linux lists each open descriptor here as a symbolic link to what it has open. A file opened
    // twice is counted twice, which is how a test can tell a log that was replaced from one that
    // was left open.
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code the link is read without throwing. A descriptor whose link cannot be
        // read gives an empty path, which differs from the target and is simply not counted.
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec) == target)
            ++n;
    }
    return n;
}

} // namespace

// Qt Test runs the private slots one by one and feeds each slot the rows of the slot of the same
// name ending in _data. A test that needs a window makes its own Fixture: Make builds the window
// and so restores the placement, Open shows it and so loads both files, and resetting W destroys
// it and so stores the placement. Boxes, dialogs and message pumping go through the fixture's
// Script, which records what was asked and gives the answers set beforehand. No state passes from
// one test to the next through this class.
class SetupTest : public QObject {
    Q_OBJECT

private slots:
    // Building
    void everyControlFoundByName();
    void captionsAndHints_data();
    void captionsAndHints();
    void tabOrder();
    void rightEdgeControlsFollowWidth();
    void coloursAsDrawn();
    void helpText();
    void portDevice();

    // Activation
    void activationShowsAldlPage_data();
    void activationShowsAldlPage();
    void activationRunsOncePerShowing();
    void firstStartDefaults();

    // Settings and profile
    void okWritesBothFiles();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void settingsLoad_data();
    void settingsLoad();
    void profileLoad_data();
    void profileLoad();
    void memoSave_data();
    void memoSave();
    void memoMergeAtNextShowing();
    void writeFailure_data();
    void writeFailure();

    // Placement
    void placementRestore_data();
    void placementRestore();
    void placementStore_data();
    void placementStore();

    // Pages and operations
    void macroLists_data();
    void macroLists();
    void compileButtonFollowsMacrosPage();
    void compile_data();
    void compile();
    void addChecksum_data();
    void addChecksum();
    void addChecksumRefusesTooLongCommand();
    void inputModes_data();
    void inputModes();
    void commandDefaultOnEnteringCommandMode();
    void hostReadsControls();

    // Keys and closing
    void keys_data();
    void keys();
    void closeHidesPageInFront_data();
    void closeHidesPageInFront();
    void closeDuringRunWaitsForRun();

    // Log check box
    void logDialogCancelKeepsBoxChecked();
    void logDialogOpensChosenFile();
    void logExistingFileAnsweredNo();
    void logCreateFailureUnchecksBox();
    void destroyClosesLogEvenWhenPlacementFails();
};

// ---------------------------------------------------------------------------
// Building

void SetupTest::everyControlFoundByName()
{
    Fixture f;
    TFSetup &w = f.Make();
    // Maps a Qt class name to the object names that must be of that class. A control that is
    // renamed or changes its class has to be changed here too, because other tests look controls
    // up by these same names with findChild.
    const QList<std::pair<const char *, QStringList>> kinds = {
        {"QTabWidget", {"tab"}},
        {"QGroupBox", {"gbAldl", "gbPort", "gbTime"}},
        {"QLabel", {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8", "Label9", "Label10",
                    "Label11", "Label12", "Label13", "Label14", "Label18", "Label22", "Label23", "lblLength"}},
        {"QLineEdit", {"txtMsgID", "txtLenID", "txtWait", "txtPktSize", "txtCmd", "txtErrors", "txtWaitMsg", "txtT1",
                       "txtT2", "txtT3"}},
        {"QCheckBox", {"chkEcho", "chkLog"}},
        {"QRadioButton", {"rbChatter", "rbCmd", "rbMacro", "rbHex", "rbDec"}},
        {"QComboBox", {"cbLiveMacro", "cbDummyMacro", "cbPort", "cbBaud", "cbData", "cbParity", "cbStop"}},
        {"QPushButton", {"btnAddChkSum", "btnLiveTest", "btnLiveSkip", "btnLiveStop", "btnDummyTest", "btnDummySkip",
                         "btnDummyStop", "btnCompile", "btnDefault", "btnOK", "btnCancel"}},
        {"TrafficPane", {"reScan", "reDebug"}},
        {"QPlainTextEdit", {"memWords", "memMacros"}},
        {"QSplitter", {"Splitter1"}},
        {"QTextEdit", {"RichEdit1"}},
        {"QFileDialog", {"dlgSave"}},
        {"QWidget", {"tsAldl", "tsPort", "tsMacros", "tsDebug", "tsHelp", "Panel1", "Panel2"}},
    };
    for (const auto &[kind, names] : kinds)
        for (const QString &name : names) {
            // Searching for QObject rather than QWidget finds controls of whatever class, so a
            // wrong class is reported by the second check and not as a missing name. Exactly one
            // match is required: none means the name is gone, and two would make findChild
            // ambiguous. The size check must stay ahead of found[0], which an empty list does not
            // have.
            const QList<QObject *> found = w.findChildren<QObject *>(name);
            QVERIFY2(found.size() == 1, qPrintable(name));
            QVERIFY2(found[0]->inherits(kind), qPrintable(name));
        }
    // The page order matters to tests that select pages by number, such as the rows 0 to 4 of
    // activationShowsAldlPage.
    QCOMPARE(w.tab->count(), 5);
    QCOMPARE(w.tab->widget(0), w.tsAldl);
    QCOMPARE(w.tab->widget(4), w.tsHelp);
}

// Each row is a control's object name, the text it shows and its tooltip. An edit or a list has an
// empty caption because it has no text of its own, and an empty hint demands that there is no
// tooltip.
void SetupTest::captionsAndHints_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    const QList<QStringList> rows = {
        {"tsAldl", "ALDL", ""}, {"tsPort", "Port", ""}, {"tsMacros", "Macros", ""}, {"tsDebug", "Debug", ""},
        {"tsHelp", "Help", ""}, {"gbAldl", "ALDL settings:", ""}, {"gbPort", "Port settings:", ""},
        {"gbTime", "Timeouts:", ""},
        {"Label12", "Message ID:", ""}, {"txtMsgID", "", "ALDL message ID"},
        {"Label13", "Base length:", ""}, {"txtLenID", "", "ALDL base length"},
        {"chkEcho", "Request echoed:", "Check this if the ALDL connector echoes each request"},
        {"Label14", "Wait:", ""}, {"txtWait", "", "Pause between requests"},
        {"rbChatter", "Chatter:", "Listen for chatter on the ALDL"},
        {"txtPktSize", "", "Break chatter into packets of this size"}, {"lblLength", "bytes per chatter packet.", ""},
        {"rbCmd", "Command:", "Send an explicit command"},
        {"txtCmd", "", "Comma separated list of hex or decimal bytes"},
        {"btnAddChkSum", "<<", "Add checksum to command"}, {"rbMacro", "Macro:", "Send a macro"},
        {"cbLiveMacro", "", "Select macro to test"}, {"chkLog", "Log:", "Select log file"},
        {"btnLiveTest", "Run", "Send selection to the ALDL"}, {"btnLiveSkip", "Skip", "Skip infinite iteration loop"},
        {"btnLiveStop", "Stop", "Stop sending commands to ALDL"}, {"rbHex", "Hex:", ""}, {"rbDec", "Dec:", ""},
        {"Label11", "Port:", ""}, {"cbPort", "", "Com port number"}, {"Label5", "Baud:", ""},
        {"cbBaud", "", "Com port baud rate"}, {"Label6", "Data:", ""}, {"cbData", "", "Number of data bits"},
        {"Label7", "Parity:", ""}, {"cbParity", "", "Parity bit"}, {"Label8", "Stop:", ""},
        {"cbStop", "", "Number of stop bits"},
        {"Label2", "Read timeouts occur when more than...", ""}, {"txtT1", "", "0-1000 ms"},
        {"Label1", "ms elapse between bytes.", ""}, {"Label9", "or...", ""}, {"txtT2", "", "0-1000 ms"},
        {"Label3", "(ms x bytes) elapse.", ""}, {"Label10", "or...", ""}, {"txtT3", "", "0-1000 ms"},
        {"Label4", "ms elapse.", ""},
        {"Label18", "Macro:", ""}, {"cbDummyMacro", "", "Select macro to debug"},
        {"btnDummyTest", "Test", "Display macro output"}, {"btnDummySkip", "Skip", "Skip infinite iteration loop"},
        {"btnDummyStop", "Stop", "Stop displaying macro output"},
        {"Label22", "This macro debugger does not send ALDL commands to the serial port.", ""},
        {"Label23", "It only displays the data that would be sent to the serial port if/when the macro is executed.", ""},
        {"btnCompile", "Com&pile", "Compile macros"}, {"btnDefault", "&Defaults", "Reset default configuration"},
        {"btnOK", "&Ok", ""}, {"btnCancel", "&Cancel", ""},
    };
    // The control's name doubles as the row name, so a failure names the control and a single one
    // can be run from the command line.
    for (const QStringList &r : rows)
        QTest::newRow(qPrintable(r[0])) << r[0] << r[1] << r[2];
}

void SetupTest::captionsAndHints()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    Fixture f;
    TFSetup &w = f.Make();
    QWidget *c = w.findChild<QWidget *>(name);
    QVERIFY(c);
    QString shown;
    // Each kind of control keeps its text behind a different getter. QAbstractButton covers push
    // buttons, check boxes and radio buttons alike. A page has no caption itself, so its text is
    // taken from its tab. Edits and lists match no branch and leave the string null, which
    // compares equal to the empty caption of their rows.
    if (auto *label = qobject_cast<QLabel *>(c))
        shown = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(c))
        shown = button->text();
    else if (auto *group = qobject_cast<QGroupBox *>(c))
        shown = group->title();
    else if (w.tab->indexOf(c) >= 0)
        shown = w.tab->tabText(w.tab->indexOf(c));
    QCOMPARE(shown, caption);
    QCOMPARE(c->toolTip(), hint);
    // Every caption fits its control.
    if (!caption.isEmpty() && !qobject_cast<QWidget *>(c)->inherits("QGroupBox") && w.tab->indexOf(c) < 0)
        QVERIFY2(c->fontMetrics().horizontalAdvance(QString(caption).remove('&')) <= c->width(), qPrintable(name));
}

void SetupTest::tabOrder()
{
    Fixture f;
    TFSetup &w = f.Make();
    // QApplication::focusWidget is null unless a window of the program is active, so showing the
    // window is not enough here. The walk starts at txtMsgID, where a showing puts the focus.
    QVERIFY(OpenActive(w));
    // Chatter mode: the command fields and the macro list are disabled and
    // skipped, as are Skip, Stop and the hidden Compile.
    const QStringList expected = {"txtReplyID", "txtLenID", "chkEcho", "txtWait", "rbChatter", "txtPktSize", "chkLog",
                                  "btnLiveTest", "rbHex", "btnDefault", "btnOK", "btnCancel",
                                  "qt_tabwidget_tabbar", "txtMsgID"};
    // Of each group of radio buttons only the checked one takes part in the Tab order, which is
    // why rbChatter and rbHex appear but not rbCmd, rbMacro or rbDec. The fourteenth and last stop
    // is txtMsgID again, so the list also shows that the chain is closed and that nothing else
    // lies on it.
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
        // Each key goes to whatever has the focus at that moment, so every step starts where the
        // previous one ended. One wrong stop shifts all the names after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, expected);
}

void SetupTest::rightEdgeControlsFollowWidth()
{
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    // Asks for less than the minimum on purpose: the window has to end at 600 by 400, and that
    // size is the base for the comparison with the wider window below.
    w.resize(300, 200);
    QCOMPARE(w.size(), QSize(600, 400));   // the smallest it gets
    QApplication::processEvents();
    QCOMPARE(w.txtCmd->width(), 301);
    const QList<QWidget *> right = {w.btnAddChkSum, w.rbHex, w.rbDec, w.txtErrors, w.btnOK, w.btnCancel};
    QList<int> before;
    // The controls sit in different parents, so their own x values cannot be compared with the
    // window's growth. Mapping to the window puts all of them in one coordinate system.
    for (QWidget *c : right)
        before << c->mapTo(&w, QPoint(0, 0)).x();
    // The window grows from 600 to 800, so by 200. A control tied to the right edge moves by those
    // 200 pixels, while the command field is tied to both sides and stretches instead, from 301 to
    // 501.
    w.resize(800, 500);
    QApplication::processEvents();
    QCOMPARE(w.txtCmd->width(), 501);
    for (int i = 0; i < right.size(); ++i)
        QCOMPARE(right[i]->mapTo(&w, QPoint(0, 0)).x(), before[i] + 200);
    // Nothing at the right edge covers anything else there.
    QVERIFY(!w.rbHex->geometry().intersects(w.rbDec->geometry()));
    QVERIFY(!w.rbDec->geometry().intersects(w.txtErrors->geometry()));
    // The pane's scroll bar lies along its right edge. The radio button must end to the left of
    // it, or it would cover the bar's arrows and handle.
    QVERIFY(w.rbDec->geometry().right() < w.reScan->geometry().right() - w.reScan->verticalScrollBar()->width());
    QVERIFY(w.txtCmd->geometry().right() < w.btnAddChkSum->geometry().left());
}

void SetupTest::coloursAsDrawn()
{
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    // The help page must have been in front once and the events processed, so that its layout and
    // painting are settled before a pixel of it is read.
    w.tab->setCurrentWidget(w.tsHelp);
    QApplication::processEvents();
    // Silver on black next to the pane, red on black for the counter, navy help.
    QCOMPARE(w.rbHex->grab().toImage().pixelColor(1, 1), QColor(Qt::black));
    // Backgrounds are read from a rendered pixel, since a palette entry alone does not prove that
    // the widget fills itself. The pixel at 1,1 is a corner clear of the text. Text colours are
    // read from the palette instead, because smoothed glyphs have no pixel that is sure to hold
    // the pure colour.
    QCOMPARE(w.rbDec->grab().toImage().pixelColor(1, 1), QColor(Qt::black));
    QCOMPARE(w.rbHex->palette().color(QPalette::WindowText), QColor(192, 192, 192));
    QCOMPARE(w.txtErrors->grab().toImage().pixelColor(1, 1), QColor(Qt::black));
    QCOMPARE(w.txtErrors->palette().color(QPalette::Text), QColor(255, 0, 0));
    // A text edit paints its text and background on its viewport. Grabbing the outer widget could
    // give the frame's colour at this corner.
    QCOMPARE(w.RichEdit1->viewport()->grab().toImage().pixelColor(1, 1), QColor(0, 0, 128));
    QCOMPARE(w.RichEdit1->palette().color(QPalette::Text), QColor(192, 192, 192));
    QCOMPARE(w.font().pixelSize(), 11);
    // This is the family asked for, not the one the system found for it, so the check passes on a
    // machine without that font. Calling value(0) gives an empty string if no family is set, where
    // an index would be out of range.
    QCOMPARE(w.font().families().value(0), QString("MS Sans Serif"));
    QCOMPARE(w.RichEdit1->font().pixelSize(), 11);
    QCOMPARE(w.RichEdit1->font().families().value(0), QString("Courier New"));
}

// HelpText is static and needs no window, so this test makes no Fixture. It pins the text's
// overall shape first, then the examples and the ending as whole blocks, and then the order of the
// parts between them.
void SetupTest::helpText()
{
    const QStringList lines = TFSetup::HelpText().split('\n');
    // The text ends in a line feed, so splitting it gives one empty piece at the end, and that
    // piece is counted in the 147.
    QCOMPARE(lines.size(), 147);
    QCOMPARE(lines.last(), QString());
    QVERIFY(lines.first().startsWith("The Dashmere macro language has been designed to allow the user to"));
    for (const QString &l : lines)
        QVERIFY2(l.size() <= 89, qPrintable(l));
    const QString rule(89, '-');
    // The count compares whole lines, so the shorter dashes under the headings near the end are
    // not taken for rules. A rule is 89 characters long, the same as the longest line allowed
    // above.
    QCOMPARE(lines.count(rule), 3);
    QCOMPARE(lines.indexOf(rule), 14);   // after the 13 lines of the introduction and one blank

    // The worked examples and the closing definitions, whole and in order.
    const QStringList examples = {
        "Some example macros:", "", "Assuming the following Identifiers have been defined:", "",
        "  GetBus=$00", "  ALDL=$01", "  Format_0=$00", "  ClrMalf=$0a", "  BlockMode=$02", "  BlockStart=$C000",
        "  BlockLength=$40", "  BlockIters=3", "  Dump=$03", "", "Then the following Macros behave like this:", "",
        "  Macro: ALDL_0=GetBus,(ALDL,Format_0):3",
        "  Sends: Item:1  Iter:1   $F4,$56,$00,$B6",
        "         Item:2  Iter:1   $F4,$57,$01,$00,$B4",
        "         Item:2  Iter:2   $F4,$57,$01,$00,$B4",
        "         Item:2  Iter:3   $F4,$57,$01,$00,$B4", "",
        "  Macro: Clear_Malf_Codes=GetBus,ClrMalf",
        "  Sends: Item:1  Iter:1   $F4,$56,$00,$B6",
        "         Item:2  Iter:1   $F4,$56,$0A,$AC", "",
        "  Macro: Get_64_Bytes=GetBus,(BlockMode,BlockStart+BlockLength):BlockIters",
        "  Sends: Item:1  Iter:1   $F4,$56,$00,$B6",
        "         Item:2  Iter:1   $F4,$58,$02,$C0,$00,$F2",
        "         Item:2  Iter:2   $F4,$58,$02,$C0,$40,$B2",
        "         Item:2  Iter:3   $F4,$58,$02,$C0,$80,$72", "",
        "  Macro: Dump_Bytes=GetBus,(Dump,$0000+6,$0001+6,$0002+6,$0003+6,$0004+6,$0005+6):3",
        "  Sends: Item:1  Iter:1   $F4,$56,$00,$B6",
        "         Item:2  Iter:1   $F4,$62,$03,$00,$00,$00,$01,$00,$02,$00,$03,$00,$04,$00,$05,$98",
        "         Item:2  Iter:2   $F4,$62,$03,$00,$06,$00,$07,$00,$08,$00,$09,$00,$0A,$00,$0B,$74",
        "         Item:2  Iter:3   $F4,$62,$03,$00,$0C,$00,$0D,$00,$0E,$00,$0F,$00,$10,$00,$11,$50",
    };
    // A missing first line would give -1. The rule was already found at 14, so the comparison that
    // follows catches that case as well as a wrong order.
    const qsizetype at = lines.indexOf(examples.first());
    QVERIFY(at > lines.indexOf(rule));
    // The expected packets can be checked by hand. The second byte is the base $56 plus the number
    // of data bytes less one, so the two bytes $01,$00 give $57. The last byte brings the sum to a
    // multiple of 256: $F4+$56+$00 is $14A, its low byte is $4A, and $100-$4A is $B6. An offset is
    // added once per repeat, hence $C000, $C040 and $C080.
    QCOMPARE(lines.mid(at, examples.size()), examples);
    QCOMPARE(lines.value(at + examples.size() + 1), rule);

    const QStringList ending = {
        "Basic character set:", "--------------------", "Letter:      'A'..'Z' 'a'..'z'", "UnderScore:  '_'",
        "Digit:       '0'..'9'", "HexDigit:    '0'..'9' 'A'..F' 'a'..'f'", "", "Tokens:", "-------",
        "Identifier:  <Letter>|<Underscore>{<Letter>|<Digit>|<Underscore>}", "Hex:         ${HexDigit}",
        "Decimal:     {Digit}", "Value:       {<Identifier>|<Hex>|<Decimal>}", "Offset:      <Value>",
        "Iters:       <Value> | '*'", "", "Language:", "---------", "Word:        <Value>[+<Offset>]",
        "Item:        <Word>|(<Word>[{,<Word>}])[:Iters]", "Macro:       <Item>[{,<Item>}]", "",
    };
    // The last expected entry is empty: it is the piece after the final line feed. The comparison
    // is anchored at the end of the text, so a line added after the definitions makes it fail.
    QCOMPARE(lines.mid(lines.size() - ending.size()), ending);
    // The chain of comparisons fixes the order: last rule, syntax heading, introduction to the
    // definition. A line that is missing has index -1 and fails its own comparison, so no separate
    // check for it is needed.
    const qsizetype syntax = lines.indexOf("Macro syntax specification:");
    QVERIFY(syntax > lines.lastIndexOf(rule));
    const qsizetype intro = lines.indexOf("For those whoe prefer a rigorous language definition here it is....");
    QVERIFY(intro > syntax);
    QCOMPARE(lines.value(intro + 1), QString());
    QCOMPARE(lines.value(lines.size() - ending.size() - 1), QString());   // the empty line before the ending
    // With 147 lines and 22 in the ending, the ending starts at index 125 and the empty line
    // before it is at 124. Ten lines then fill 114 to 123, which puts the introduction at 112 and
    // the empty line after it at 113. Adding a bullet means changing both this number and the
    // total of 147.
    QCOMPARE(lines.size() - ending.size() - 1 - (intro + 2), 10);        // five two-line bullets

    // The definitions: headers at the margin, examples, "or:" and notes aligned.
    for (const char *l : {"A brief description of Dashmere's macro language:", "- A Macro may consists of:",
                          "- An Item may consists of:", "- A Word may consists of:", "- A Value is either:",
                          "- An Identifier is:", "      Example: Macro=$00", "      Example: Macro=$00,$01,$02",
                          "      Example: Macro=$01,$02,$03", "      Example: Macro=$01,($02,$03)",
                          "      Example: Macro=$01,($02,$03):5", "           or: Macro=$01:5,($02,$03)",
                          "    Note: Iters must be a positive number greater than zero or an asterisk: *.",
                          "      Example: $C0", "           or: $C0+4",
                          "    Note: Offset must be a positive number greater than or equal to zero.",
                          "      Example: ClrMalf", "      Example: 10", "      Example: $0a",
                          "    A definition of the form: name=number", "      Example: ClrMalf=$0a", "    OR",
                          "    AND"})
        QVERIFY2(lines.contains(QString::fromLatin1(l)), l);
    // The loop above has already proved that this line exists, so the index is not -1. The three
    // lines after it continue the note: they begin with exactly ten spaces, the prefix being
    // tested before the eleventh character is read.
    const qsizetype note = lines.indexOf("    Note: Iters must be a positive number greater than zero or an asterisk: *.");
    for (qsizetype i = note + 1; i <= note + 3; ++i)
        QVERIFY2(lines[i].startsWith("          ") && lines[i][10] != ' ', qPrintable(lines[i]));
    // The fourth line is not part of the note, which fixes its length at one line plus three.
    QVERIFY(!lines[note + 4].startsWith("          "));
}

void SetupTest::portDevice()
{
    Fixture f;
    // The variable belongs to the whole process and would reach later tests, so its old value is
    // kept. A null array means it was not set at all, which is different from set but empty, and
    // the restore below makes that distinction.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", f.Dir.Path().toLocal8Bit());
    // The relative path lands in the fixture's folder, because that is the working directory. The
    // variable names the same folder absolutely, and the two have to agree for the window to find
    // the entry.
    QDir().mkpath("brivano/ports");
    // The device null exists everywhere on Linux and can be opened by any user, so the line has
    // nothing to complain about and shows the path alone.
    QFile::link("/dev/null", "brivano/ports/com3");
    TFSetup &w = f.Make();
    Open(w);
    w.cbPort->setCurrentText("3");
    // The text is copied and the variable restored before anything is compared. A failing QCOMPARE
    // returns from the test at once, and placed earlier it would leave the variable changed for
    // the tests that follow.
    const QString shown = w.lblDevice->text();
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    // The line names the map's entry, not the /dev/null it links to.
    QCOMPARE(shown, "Port 3 is " + f.Dir.Path() + "/brivano/ports/com3");
    w.cbPort->setCurrentIndex(-1);
    QVERIFY(w.lblDevice->text().isEmpty());
}

// ---------------------------------------------------------------------------
// Activation

void SetupTest::activationShowsAldlPage_data()
{
    // One row per page, so that no page the window was closed on can survive into the next
    // showing.
    QTest::addColumn<int>("page");
    for (int page = 0; page < 5; ++page)
        QTest::addRow("closed on page %d", page) << page;
}

void SetupTest::activationShowsAldlPage()
{
    QFETCH(int, page);
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    // The first showing leaves traces of several kinds: an input mode, a command text, a line in
    // the pane and a page in front. The second showing must reset the page and the focus and leave
    // the rest alone.
    QTest::mouseClick(w.rbMacro, Qt::LeftButton);
    w.txtCmd->setText("1,2");
    w.reScan->AppendLine("Recv: 1", Qt::green);
    w.tab->setCurrentIndex(page);
    w.btnCancel->click();
    QVERIFY(!w.isVisible());

    Open(w);
    QCOMPARE(w.tab->currentWidget(), w.tsAldl);
    // The window's own focusWidget is its remembered focus child, and it is valid even while the
    // window is not active. That is why Open is enough here and OpenActive is not needed.
    QCOMPARE(w.focusWidget(), w.txtMsgID);
    QVERIFY(w.btnCompile->isHidden());
    QVERIFY(f.Script.Boxes.empty());
    // The input mode, a disabled field's text and the pane stay as they were.
    QVERIFY(w.rbMacro->isChecked());
    QVERIFY(w.cbLiveMacro->isEnabled());
    QVERIFY(!w.txtCmd->isEnabled());
    QCOMPARE(w.txtCmd->text(), QString("1,2"));
    QCOMPARE(w.reScan->Text(), QString("Recv: 1"));
}

void SetupTest::activationRunsOncePerShowing()
{
    // Closing a message box re-activates the window; that is no new showing.
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    w.txtMsgID->setText("$10");
    // The two events are sent straight to the window, so the test does not depend on a window
    // manager that really moves the activation. Calling show on a window already visible must
    // likewise not count as a new showing.
    QEvent deactivate(QEvent::WindowDeactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &deactivate);
    QApplication::sendEvent(&w, &activate);
    w.show();
    // There is no profile file, so a second load would put the default $F4 back. The typed $10
    // still being there proves that none took place.
    QCOMPARE(w.txtMsgID->text(), QString("$10"));
    // The open profile object lives from a showing to its close, so it doubles as the mark that a
    // showing is in progress. Cancel has to release it, or the next showing could not be told from
    // the current one.
    QVERIFY(w.ProfileIni);
    w.btnCancel->click();
    QVERIFY(!w.ProfileIni);
}

void SetupTest::firstStartDefaults()
{
    Fixture f;
    TFSetup &w = f.Make();
    // The placement is checked before Open, because it is set while the window is built and not
    // when it is shown.
    QCOMPARE(w.pos(), QPoint(0, 0));
    QCOMPARE(w.size(), QSize(600, 400));
    QVERIFY(!(w.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)));
    Open(w);

    const QList<std::pair<QLineEdit *, QString>> texts = {
        {w.txtMsgID, "$F4"}, {w.txtLenID, "$56"}, {w.txtWait, "10"}, {w.txtPktSize, "12"},
        {w.txtCmd, "$F4,$56"}, {w.txtT1, "20"},  {w.txtT2, "10"},   {w.txtT3, "50"},
    };
    for (const auto &[edit, text] : texts)
        QCOMPARE(edit->text(), text);
    const QList<std::pair<QComboBox *, QString>> choices = {
        {w.cbPort, "1"}, {w.cbBaud, "8192"}, {w.cbData, "8"}, {w.cbParity, "None"}, {w.cbStop, "1"},
    };
    for (const auto &[list, text] : choices)
        QCOMPARE(list->currentText(), text);
    QVERIFY(w.chkEcho->isChecked());
    QVERIFY(w.rbHex->isChecked());
    QVERIFY(!w.rbDec->isChecked());
    // The link's radix must follow the buttons from the start, since a showing sets the buttons
    // from the file without a click by the user.
    QCOMPARE(w.AldlLink->Radix, 16);
    QVERIFY(w.memWords->toPlainText().isEmpty());
    QVERIFY(w.memMacros->toPlainText().isEmpty());
    QVERIFY(f.Script.Boxes.empty());
    QVERIFY(!FileExists(Settings));   // showing writes nothing
    QVERIFY(!FileExists(Profile));
}

// ---------------------------------------------------------------------------
// Settings and profile

void SetupTest::okWritesBothFiles()
{
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    w.memWords->setPlainText("GetBus=$00");
    w.memMacros->setPlainText("M=GetBus");
    w.btnOK->click();
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(f.Script.Boxes.empty());

    // The comparison is of the whole file and holds no [FSetup] section, so it also proves that Ok
    // does not store the placement.
    QCOMPARE(IniOutline(Settings), QStringList({"[ALDL]", "Echo=Y", "Hex=Y", "[PORT]", "port=1", "baud=8192",
                                                "data=8", "parity=None", "stop=1", "t1=20", "t2=10", "t3=50"}));
    // The sections and their keys must come in this order, the two memos after the single values.
    // The outline would also show a key that was written twice.
    QCOMPARE(IniOutline(Profile),
             QStringList({"[ALDL]", "MessageID=$F4", "BaseLength=$56", "Wait=10", "PktSize=12", "Command=$F4,$56",
                          "[WORDS]", "GetBus=$00", "[MACROS]", "M=GetBus"}));

    // The placement is stored when the window goes, at program end.
    f.W.reset();
    QCOMPARE(Section(IniOutline(Settings), "FSetup"),
             QStringList({"Left=0", "Top=0", "Width=600", "Height=400", "State=Normal"}));
}

// The three rows are the ways to leave without saving. The third first presses Defaults, which may
// change the controls but must not touch a file.
void SetupTest::cancelWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("close box") << "close";
    QTest::newRow("Defaults, then Cancel") << "defaults";
}

void SetupTest::cancelWritesNothing()
{
    QFETCH(QString, how);
    Fixture f;
    // The stored values differ from the built-in defaults and from what is typed below, so the
    // last part of the test can tell which of the three a showing brought back: $10 is the file's,
    // $F4 the default and $20 the typed one.
    WriteFile(Settings, "[ALDL]\r\nEcho=N\r\nHex=N\r\n[PORT]\r\nbaud=9600\r\n");
    WriteFile(Profile, "[ALDL]\r\nMessageID=$10\r\n[WORDS]\r\nA=1\r\n");
    // The bytes are read back and kept rather than compared with the literals, so that any rewrite
    // shows, even one that would leave the same keys and values.
    const std::string settingsBefore = ReadFile(Settings);
    const std::string profileBefore = ReadFile(Profile);
    TFSetup &w = f.Make();
    Open(w);
    w.txtMsgID->setText("$20");
    w.cbBaud->setCurrentIndex(0);
    w.memWords->setPlainText("A=2");
    if (how == "defaults")
        w.btnDefault->click();
    if (how == "close")
        w.close();
    else
        w.btnCancel->click();

    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QCOMPARE(ReadFile(Settings), settingsBefore);
    QCOMPARE(ReadFile(Profile), profileBefore);

    // Unsaved edits do not last where the file has its own value. That includes the memo, where
    // A=2 gives way to the stored A=1.
    Open(w);   // the stored values again
    QCOMPARE(w.txtMsgID->text(), QString("$10"));
    QCOMPARE(w.cbBaud->currentText(), QString("9600"));
    QVERIFY(w.rbDec->isChecked());
    QVERIFY(!w.chkEcho->isChecked());
    QCOMPARE(MemoList(w.memWords), QStringList({"A=1"}));
}

void SetupTest::settingsLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<int>("radix");
    QTest::addColumn<QStringList>("choices");   // port, baud, data, parity, stop

    // These are the choices used for keys that are absent from the file. Each row changes one or
    // two of them at most.
    const QStringList defaults = {"1", "8192", "8", "None", "1"};
    QTest::newRow("Echo=y") << "[ALDL]\nEcho=y\n" << true << 16 << defaults;
    // Only the single letter Y, in either case, means yes. "yes", an empty value and N all mean
    // no. An absent key is not an empty one: it gives the default, which is yes for both Echo and
    // Hex.
    QTest::newRow("Echo=yes") << "[ALDL]\nEcho=yes\n" << false << 16 << defaults;
    QTest::newRow("Echo empty") << "[ALDL]\nEcho=\n" << false << 16 << defaults;
    QTest::newRow("Echo=N") << "[ALDL]\nEcho=N\n" << false << 16 << defaults;
    QTest::newRow("Hex=y") << "[ALDL]\nHex=y\n" << true << 16 << defaults;
    QTest::newRow("Hex=N is decimal") << "[ALDL]\nHex=N\n" << true << 10 << defaults;
    QTest::newRow("Hex empty is decimal") << "[ALDL]\nHex=\n" << true << 10 << defaults;
    QTest::newRow("parity=none") << "[PORT]\nparity=none\n" << true << 16 << defaults;
    // A value that is not in the list selects nothing instead of falling back to the default, so
    // data=3 shows an empty choice and not 8.
    QTest::newRow("data=3 no choice") << "[PORT]\ndata=3\n" << true << 16 << QStringList({"1", "8192", "", "None", "1"});
    QTest::newRow("baud=2400 no choice")
        << "[PORT]\nbaud=2400\n" << true << 16 << QStringList({"1", "", "8", "None", "1"});
    // The match is against the whole text of an entry, so 1.5 must not stop at the entry 1. Case
    // is ignored, as the row with parity=none shows.
    QTest::newRow("stop=1 is not 1.5") << "[PORT]\nstop=1.5\nport=8\n" << true << 16
                                       << QStringList({"8", "8192", "8", "None", "1.5"});
    QTest::newRow("empty choice") << "[PORT]\nport=\n" << true << 16 << QStringList({"", "8192", "8", "None", "1"});
}

void SetupTest::settingsLoad()
{
    QFETCH(QString, file);
    QFETCH(bool, echo);
    QFETCH(int, radix);
    QFETCH(QStringList, choices);
    Fixture f;
    WriteFile(Settings, file.toStdString());
    TFSetup &w = f.Make();
    Open(w);
    QCOMPARE(w.chkEcho->isChecked(), echo);
    QCOMPARE(w.AldlLink->Radix, radix);
    QCOMPARE(w.rbHex->isChecked(), radix == 16);
    QCOMPARE(w.rbDec->isChecked(), radix != 16);
    QVERIFY(w.rbChatter->isChecked());   // the radix and the input mode are separate choices
    QCOMPARE(QStringList({w.cbPort->currentText(), w.cbBaud->currentText(), w.cbData->currentText(),
                          w.cbParity->currentText(), w.cbStop->currentText()}),
             choices);

    // A choice that loaded as none is saved empty.
    w.btnOK->click();
    // The file is opened afresh, so this is what was stored and not what the controls hold. The
    // fallback "missing" keeps a key that was not written apart from one written with an empty
    // value, which is what an empty choice must give.
    const TIniFile saved(Settings);
    QStringList stored;
    for (const char *key : {"port", "baud", "data", "parity", "stop"})
        stored << QString::fromStdString(saved.ReadString("PORT", key, "missing"));
    QCOMPARE(stored, choices);
}

void SetupTest::profileLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("typedBefore");   // command box before the showing
    QTest::addColumn<QStringList>("texts");     // message ID, base length, wait, packet size, command

    // The command falls back to the built-in $F4,$56 although the same file sets other IDs. Only
    // entering Command mode builds the text from the ID fields, as
    // commandDefaultOnEnteringCommandMode shows.
    QTest::newRow("no Command, empty box: built-in IDs")
        << "[ALDL]\nMessageID=$10\nBaseLength=$20\n" << "" << QStringList({"$10", "$20", "10", "12", "$F4,$56"});
    // Without a stored command, the fallback applies only to an empty box, so what the user typed
    // earlier stays.
    QTest::newRow("no Command, typed command survives")
        << "[ALDL]\nMessageID=$10\n" << "1,2,3" << QStringList({"$10", "$56", "10", "12", "1,2,3"});
    // A stored command replaces typed text. Values are taken as text and not checked on loading:
    // the blank after the comma and the wait "abc" come through unchanged.
    QTest::newRow("Command stored") << "[ALDL]\nCommand=$01, $02\nWait=abc\n" << "1,2"
                                    << QStringList({"$F4", "$56", "abc", "12", "$01, $02"});
    // The keys are present, so their empty values count and no default is put in their place.
    QTest::newRow("empty values stay empty") << "[ALDL]\nCommand=\nPktSize=\n" << ""
                                             << QStringList({"$F4", "$56", "10", "", ""});
}

void SetupTest::profileLoad()
{
    QFETCH(QString, file);
    QFETCH(QString, typedBefore);
    QFETCH(QStringList, texts);
    Fixture f;
    WriteFile(Profile, file.toStdString());
    TFSetup &w = f.Make();
    // The text goes in before the first showing, because only then is it present when the profile
    // is loaded over it.
    w.txtCmd->setText(typedBefore);
    Open(w);
    QCOMPARE(QStringList({w.txtMsgID->text(), w.txtLenID->text(), w.txtWait->text(), w.txtPktSize->text(),
                          w.txtCmd->text()}),
             texts);
}

void SetupTest::memoSave_data()
{
    // The four columns follow one text through its life: as typed, as stored, as left in the memo
    // by Ok, and as merged with the file at the next showing. They differ from each other in
    // several rows, so a change to saving or merging has to be thought through for all of them.
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("stored");          // section WORDS after Ok, as read back
    QTest::addColumn<QStringList>("afterOk");         // the memo right after Ok
    QTest::addColumn<QStringList>("nextShowing");     // the memo at the next showing

    QTest::newRow("lines without = dropped")
        << "; identifiers\nA=1\n\nB=2" << QStringList({"A=1", "B=2"}) << QStringList({"A=1", "B=2"})
        << QStringList({"A=1", "B=2"});
    // Names are compared without regard to case, so a=2 is a second A and the file keeps the
    // first. The memo is not cut down to match and still shows both lines at the next showing.
    QTest::newRow("same name, first wins") << "A=1\na=2" << QStringList({"A=1"}) << QStringList({"A=1", "a=2"})
                                           << QStringList({"A=1", "a=2"});
    // An empty value does reach the file, yet the merge at the next showing removes its line from
    // the memo.
    QTest::newRow("empty value stored, gone next time")
        << "X=\nY=2" << QStringList({"X=", "Y=2"}) << QStringList({"X=", "Y=2"}) << QStringList({"Y=2"});
    // The file's reader trims the blanks, so the stored name is "Foo" while the memo's line begins
    // with "Foo ". The merge finds no line with the stored name and appends it, which is why the
    // memo ends up with two lines.
    QTest::newRow("blanks around =") << "Foo = 1" << QStringList({"Foo=1"}) << QStringList({"Foo = 1"})
                                     << QStringList({"Foo = 1", "Foo=1"});
}

void SetupTest::memoSave()
{
    QFETCH(QString, words);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, afterOk);
    QFETCH(QStringList, nextShowing);
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    w.memWords->setPlainText(words);
    w.btnOK->click();
    QStringList entries;
    // Reading the section back through the reader shows the values as the next showing will get
    // them, trimmed, rather than as raw text.
    for (const auto &[key, value] : TIniFile(Profile).ReadSectionValues("WORDS"))
        entries << QString::fromStdString(key + "=" + value);
    QCOMPARE(entries, stored);
    QCOMPARE(MemoList(w.memWords), afterOk);
    Open(w);
    QCOMPARE(MemoList(w.memWords), nextShowing);
}

void SetupTest::memoMergeAtNextShowing()
{
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    w.memMacros->setPlainText("A=1\nB=2\nC=3");
    w.btnOK->click();

    // Unsaved: B changed, C deleted, D added.
    Open(w);
    QCOMPARE(MemoList(w.memMacros), QStringList({"A=1", "B=2", "C=3"}));
    // One line of each kind for the merge. A is unchanged. B is in both, so the file's value
    // replaces "changed" on the spot. D is only in the memo and stays, though it was never saved.
    // C is only in the file and is added at the end.
    w.memMacros->setPlainText("A=1\nB=changed\nD=4");
    w.btnCancel->click();

    Open(w);
    QCOMPARE(MemoList(w.memMacros), QStringList({"A=1", "B=2", "D=4", "C=3"}));
    // The macro list is filled from the merged memo, so it has the memo's order and not the
    // file's.
    QCOMPARE(Items(w.cbLiveMacro), QStringList({"A", "B", "D", "C"}));
}

void SetupTest::writeFailure_data()
{
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("profileAfter");   // outline of the profile

    // The two rows together show the order of saving. When the settings cannot be written, the
    // profile already has its [ALDL] section but no [WORDS], so that section comes before the
    // settings and the memos come after them.
    QTest::newRow("settings file") << Settings << "Unable to write to ./Dashmere.ini."
                                   << QStringList({"[ALDL]", "MessageID=$F4", "BaseLength=$56", "Wait=10",
                                                   "PktSize=12", "Command=$F4,$56"});
    // Here the very first step fails. The profile keeps its old wait of 5 although 10 was typed,
    // and the settings file is not even created.
    QTest::newRow("profile") << Profile << "Unable to write to .\\vs.ald." << QStringList({"[ALDL]", "Wait=5"});
}

void SetupTest::writeFailure()
{
    QFETCH(QString, readOnly);
    QFETCH(QString, message);
    QFETCH(QStringList, profileAfter);
    Fixture f;
    const std::string path = readOnly.toStdString();
    // The file must exist before its mode can be changed, so the settings file is made empty. The
    // profile gets a value that differs from the one typed later, so a write that did get through
    // would be seen.
    WriteFile(path, path == Profile ? "[ALDL]\nWait=5\n" : "");
    ReadOnly(path.c_str());
    TFSetup &w = f.Make();
    Open(w);
    w.txtWait->setText("10");
    w.memWords->setPlainText("A=1");
    w.btnOK->click();

    // Shown in the error box; the window still closes with Ok; the steps
    // after the failing one were not written.
    QCOMPARE(f.Script.Boxes.size(), std::size_t(1));
    QCOMPARE(f.Script.Boxes[0].Kind, BoxKind::Error);
    QCOMPARE(f.Script.Boxes[0].Caption, Gui::AppTitle());
    QCOMPARE(f.Script.Boxes[0].Text, message);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(IniOutline(Profile), profileAfter);
    // In this row the settings file was never made by the test, so its existence would mean that
    // saving went on after the failure.
    if (path == Profile)
        QVERIFY(!FileExists(Settings));
    // The failed save must not cost the user the words: the memo still holds them for another try.
    QCOMPARE(MemoList(w.memWords), QStringList({"A=1"}));
}

// ---------------------------------------------------------------------------
// Placement

void SetupTest::placementRestore_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QRect>("geometry");   // position and size
    QTest::addColumn<bool>("maximized");

    QTest::newRow("none stored") << "" << QStringList() << QRect(0, 0, 600, 400) << false;
    // Top is written in hex: $20 is 32, the second number of the expected rectangle.
    QTest::newRow("all stored") << "[FSetup]\nLeft=30\nTop=$20\nWidth=700\nHeight=450\nState=Normal\n"
                                << QStringList() << QRect(30, 32, 700, 450) << false;
    QTest::newRow("below the minimum") << "[FSetup]\nWidth=300\nHeight=-5\n" << QStringList()
                                       << QRect(0, 0, 600, 400) << false;
    // The values are read in the order Left, Top, Width, Height, State, and the first bad one ends
    // the restore. Nothing was applied yet, so the window keeps its position 169,100 from before,
    // and neither Top=7 nor Maximized takes effect.
    QTest::newRow("Left=abc") << "[FSetup]\nLeft=abc\nTop=7\nState=Maximized\n"
                              << QStringList({"'abc' is not a valid integer value."}) << QRect(169, 100, 600, 400)
                              << false;
    QTest::newRow("empty Left") << "[FSetup]\nLeft=\n" << QStringList({"'' is not a valid integer value."})
                                << QRect(169, 100, 600, 400) << false;
    // Left and Top were applied before the bad width was met, so they stay. The height of 800
    // comes after it and is not used.
    QTest::newRow("bad Width keeps Left and Top") << "[FSetup]\nLeft=5\nTop=6\nWidth=7x\nHeight=800\n"
                                                  << QStringList({"'7x' is not a valid integer value."})
                                                  << QRect(5, 6, 600, 400) << false;
    // The rectangle is that of the normal state. It is set along with the maximized state, so that
    // restoring the window later has a sensible size to go back to.
    QTest::newRow("Maximized") << "[FSetup]\nLeft=30\nTop=40\nWidth=700\nHeight=450\nState=Maximized\n"
                               << QStringList() << QRect(30, 40, 700, 450) << true;
    // Unlike the choices in the settings, the state is compared with its case, so this spelling
    // counts as normal.
    QTest::newRow("maximized in lower case") << "[FSetup]\nState=maximized\n" << QStringList()
                                             << QRect(0, 0, 600, 400) << false;
    QTest::newRow("Minimized opens normal") << "[FSetup]\nState=Minimized\n" << QStringList()
                                            << QRect(0, 0, 600, 400) << false;
    // Positions and sizes are limited to Qt's largest widget size, in the negative direction too.
    // $7FFFFFFF is 2147483647, far above that limit. The height is not stored and gets its default
    // of 400.
    QTest::newRow("huge values stay usable") << "[FSetup]\nLeft=2147483647\nTop=-2147483648\nWidth=$7FFFFFFF\n"
                                             << QStringList() << QRect(QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, 400)
                                             << false;
}

void SetupTest::placementRestore()
{
    QFETCH(QString, file);
    QFETCH(QStringList, errors);
    QFETCH(QRect, geometry);
    QFETCH(bool, maximized);
    Fixture f;
    WriteFile(Settings, file.toStdString());
    TFSetup &w = f.Make();
    // There is no Open here: restoring happens while Make builds the window, so its errors are
    // already recorded when Make returns.
    QCOMPARE(f.Script.Texts(BoxKind::Error), errors);
    QCOMPARE(QRect(w.pos(), w.size()), geometry);
    QCOMPARE(bool(w.windowState() & Qt::WindowMaximized), maximized);
    QVERIFY(!(w.windowState() & Qt::WindowMinimized));
}

void SetupTest::placementStore_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("state");   // the window's state at program end
    QTest::addColumn<QStringList>("stored");

    // All the old values differ from the window's, so each line of the result shows that it was
    // rewritten.
    QTest::newRow("normal") << "[FSetup]\nLeft=1\nTop=2\nWidth=601\nHeight=401\nState=Maximized\n"
                            << "normal" << QStringList({"Left=30", "Top=40", "Width=700", "Height=450", "State=Normal"});
    // Only the state is written. Storing the maximized window's position and size would lose the
    // normal ones that the next start needs.
    QTest::newRow("maximized keeps the normal placement")
        << "[FSetup]\nLeft=1\nTop=2\nWidth=601\nHeight=401\nState=Normal\n"
        << "maximized" << QStringList({"Left=1", "Top=2", "Width=601", "Height=401", "State=Maximized"});
    // With nothing stored before, the result has the state alone. The next start then takes the
    // default position and size.
    QTest::newRow("minimized") << "" << "minimized" << QStringList({"State=Minimized"});
}

void SetupTest::placementStore()
{
    QFETCH(QString, file);
    QFETCH(QString, state);
    QFETCH(QStringList, stored);
    Fixture f;
    WriteFile(Settings, file.toStdString());
    TFSetup &w = f.Make();
    // The window is moved before its state changes, so in the maximized row 30,40 is a real
    // candidate for storing. The stored 1,2 proves that it was passed over.
    w.move(30, 40);
    w.resize(700, 450);
    if (state == "maximized")
        w.setWindowState(Qt::WindowMaximized);
    else if (state == "minimized")
        w.setWindowState(Qt::WindowMinimized);
    else
        w.setWindowState(Qt::WindowNoState);
    // Destroying the window is what stores the placement, so the file can only be read after this.
    f.W.reset();
    QCOMPARE(Section(IniOutline(Settings), "FSetup"), stored);
    QVERIFY(f.Script.Boxes.empty());
}

// ---------------------------------------------------------------------------
// Pages and operations

void SetupTest::macroLists_data()
{
    QTest::addColumn<QString>("macros");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("two macros") << "ALDL_0=GetBus,(ALDL,Format_0):3\nClear_Malf_Codes=GetBus,ClrMalf"
                                << QStringList({"ALDL_0", "Clear_Malf_Codes"});
    QTest::newRow("none") << "" << QStringList();
    // Each line gives one entry, even a blank one, so an entry's index is also its line number in
    // the memo. The line feed at the very end adds no entry.
    QTest::newRow("blank line keeps its place") << "A=1\n\nB=2\n" << QStringList({"A", "", "B"});
    QTest::newRow("no = gives empty name, twice listed twice") << "junk\nA=1\nA=2" << QStringList({"", "A", "A"});
    // The name ends at the first "=", so the second one belongs to the macro, and a line that
    // begins with "=" has an empty name.
    QTest::newRow("name before first =") << "x=y=z\n=1" << QStringList({"x", ""});
}

void SetupTest::macroLists()
{
    QFETCH(QString, macros);
    QFETCH(QStringList, names);
    Fixture f;
    TFSetup &w = f.Make();
    // The memo is filled before the window is shown, so it is the showing that builds the lists.
    w.memMacros->setPlainText(macros);
    Open(w);
    for (QComboBox *list : {w.cbLiveMacro, w.cbDummyMacro}) {
        QCOMPARE(Items(list), names);
        // With entries, the first one is selected, so a run can start without a choice. With none
        // the index is -1, which code using the index has to expect.
        QCOMPARE(list->currentIndex(), names.isEmpty() ? -1 : 0);
    }
}

void SetupTest::compileButtonFollowsMacrosPage()
{
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    w.tab->setCurrentWidget(w.tsMacros);
    // isVisibleTo asks whether the button would show if the window did, which leaves out whether
    // the window itself is on the screen.
    QVERIFY(w.btnCompile->isVisibleTo(&w));
    w.memMacros->setPlainText("First=1\nSecond=2");
    // Leaving the Macros page is the moment when the lists are rebuilt. Setting the memo's text
    // alone does not do it, as closeHidesPageInFront shows.
    w.tab->setCurrentWidget(w.tsDebug);
    QVERIFY(w.btnCompile->isHidden());
    QCOMPARE(Items(w.cbDummyMacro), QStringList({"First", "Second"}));
    QCOMPARE(Items(w.cbLiveMacro), QStringList({"First", "Second"}));
}

void SetupTest::compile_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("macros");
    QTest::addColumn<QString>("message");   // the one plain box

    const QString helpWords = "GetBus=$00\nALDL=$01\nFormat_0=$00\nClrMalf=$0a\nBlockMode=$02\nBlockStart=$C000\n"
                              "BlockLength=$40\nBlockIters=3\nDump=$03";
    QTest::newRow("help examples") << helpWords
                                   << "ALDL_0=GetBus,(ALDL,Format_0):3\nClear_Malf_Codes=GetBus,ClrMalf\n"
                                      "Get_64_Bytes=GetBus,(BlockMode,BlockStart+BlockLength):BlockIters"
                                   << "Compile Successful!";
    // The line number counts from zero, while the character counts from one in the text after the
    // "=": in "(1,(2))" the second parenthesis is the fourth character. The message separates its
    // lines with carriage returns.
    QTest::newRow("nested parenthesis") << helpWords << "M=(1,(2))"
                                        << "Line 0 - Macro: M\rError: Syntax error: Unexpected '(' at charcter: 4"
                                           "\r\rNested macro items are not allowed.";
    // The first macro is valid, so the reported line is 1. This shows that compiling goes past
    // good lines and names the one that failed.
    QTest::newRow("unknown identifier") << "" << "Ok=1\nM=Foo"
                                        << "Line 1 - Macro: M\rError: Unknown identifier: Foo\rIn item: Foo.";
    // The box has to receive the angle brackets as they are. If they were taken for markup, the
    // name in the message would lose them.
    QTest::newRow("markup shown as typed") << "" << "<b>x</b>"
                                           << "Line 0 - Macro: <b>x</b>\rError: Not a valid macro.\r\r"
                                              "Each macro must be of the form: Name=Macro.";
}

void SetupTest::compile()
{
    QFETCH(QString, words);
    QFETCH(QString, macros);
    QFETCH(QString, message);
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    w.tab->setCurrentWidget(w.tsMacros);
    w.memWords->setPlainText(words);
    w.memMacros->setPlainText(macros);
    QTest::mouseClick(w.btnCompile, Qt::LeftButton);
    // One box per press, for success and for failure alike, and it is a plain box even when it
    // reports an error.
    QCOMPARE(f.Script.Boxes.size(), std::size_t(1));
    QCOMPARE(f.Script.Boxes[0].Kind, BoxKind::Plain);
    QCOMPARE(f.Script.Boxes[0].Caption, Gui::AppTitle());
    QCOMPARE(f.Script.Boxes[0].Text, message);
}

void SetupTest::addChecksum_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("hex");   // the Hex/Dec choice, which must not matter
    QTest::addColumn<QString>("result");

    // The checksum makes the sum of all bytes a multiple of 256: $F4+$56+$00 is $14A, the low byte
    // is $4A, and $100-$4A is $B6. The decimal row is the same sum: 330 leaves 74, and 256-74 is
    // 182.
    QTest::newRow("hex") << "$F4,$56,$00" << false << "$F4,$56,$00,$B6";
    QTest::newRow("decimal") << "244,86,0" << true << "244,86,0,182";
    // The first item decides how all of them are rewritten, so the decimal 86 becomes $56. The
    // next row is the opposite case.
    QTest::newRow("hex first, mixed") << "$F4,86,0" << false << "$F4,$56,$00,$B6";
    QTest::newRow("decimal first, mixed") << "244,$56,0" << true << "244,86,0,182";
    // The decision looks at the very first character. Here that is a blank and not "$", so the
    // result is decimal, although the items themselves are still read as hex.
    QTest::newRow("blank before $ gives decimal") << " $F4,$56,$00" << true << "244,86,0,182";
    // The bytes already sum to $200, whose low byte is 0, so the second checksum is $00. Pressing
    // twice appends again and does not replace the first checksum.
    QTest::newRow("second press") << "$F4,$56,$00,$B6" << true << "$F4,$56,$00,$B6,$00";
    // No items means a sum of 0 and so a checksum of 0. With no first item starting with "$", it
    // is written in decimal.
    QTest::newRow("empty") << "" << true << "0";
    QTest::newRow("bad items are 0") << "$F4,xyz,$56" << true << "$F4,$00,$56,$B6";
}

void SetupTest::addChecksum()
{
    QFETCH(QString, command);
    QFETCH(bool, hex);
    QFETCH(QString, result);
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    QTest::mouseClick(hex ? w.rbHex : w.rbDec, Qt::LeftButton);
    QTest::mouseClick(w.rbCmd, Qt::LeftButton);
    w.txtCmd->setText(command);
    // The operation picks its own number format from the text, and the radix of the link must come
    // out unchanged, since the traffic shown in the pane depends on the user's Hex or Dec choice.
    const int radix = w.AldlLink->Radix;
    QTest::mouseClick(w.btnAddChkSum, Qt::LeftButton);
    QCOMPARE(w.txtCmd->text(), result);
    QCOMPARE(w.AldlLink->Radix, radix);
    QCOMPARE(w.rbHex->isChecked(), hex);
    QVERIFY(f.Script.Boxes.empty());
}

void SetupTest::addChecksumRefusesTooLongCommand()
{
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    QTest::mouseClick(w.rbCmd, Qt::LeftButton);

    // 255 bytes and their checksum fill the buffer exactly.
    QStringList bytes(255, "1");
    w.txtCmd->setText(bytes.join(','));
    w.btnAddChkSum->click();
    QCOMPARE(w.txtCmd->text().split(',').size(), 256);
    QCOMPARE(w.txtCmd->text().split(',').last(), QString("1"));   // 255 mod 256 = 255 -> checksum 1

    // One more is refused in the error box; the text stays; the window works on.
    bytes.append("1");
    // This command has 256 bytes, so its checksum would be the 257th, one more than the buffer
    // holds.
    const QString tooLong = bytes.join(',');
    w.txtCmd->setText(tooLong);
    w.btnAddChkSum->click();
    QCOMPARE(f.Script.Texts(BoxKind::Error).size(), 1);
    QVERIFY(f.Script.Texts(BoxKind::Error)[0].contains("256"));
    QCOMPARE(w.txtCmd->text(), tooLong);
    // A short command after the refusal proves that nothing was left half done: the sum is 1, and
    // 256-1 gives 255.
    w.txtCmd->setText("1");
    w.btnAddChkSum->click();
    QCOMPARE(w.txtCmd->text(), QString("1,255"));
}

void SetupTest::inputModes_data()
{
    QTest::addColumn<QString>("mode");
    // One digit per control, 1 for enabled, in the same order as the list of fields in inputModes.
    // Reordering one without the other breaks every row.
    QTest::addColumn<QString>("enabled");   // packet size, its label, command, <<, macro list
    QTest::addColumn<QString>("focus");

    QTest::newRow("Chatter") << "rbChatter" << "11000" << "txtPktSize";
    QTest::newRow("Command") << "rbCmd" << "00110" << "txtCmd";
    QTest::newRow("Macro") << "rbMacro" << "00001" << "cbLiveMacro";
}

void SetupTest::inputModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, enabled);
    QFETCH(QString, focus);
    Fixture f;
    TFSetup &w = f.Make();
    QVERIFY(OpenActive(w));
    // From each other mode, so that every switch is seen.
    for (QRadioButton *from : {w.rbChatter, w.rbCmd, w.rbMacro}) {
        // One of the three passes clicks the mode that is already chosen, so the test also covers
        // a second click on a checked button, which must still put the focus into the mode's
        // field.
        QTest::mouseClick(from, Qt::LeftButton);
        QRadioButton *to = w.findChild<QRadioButton *>(mode);
        QTest::mouseClick(to, Qt::LeftButton);
        QVERIFY(to->isChecked());
        const QList<QWidget *> fields = {w.txtPktSize, w.lblLength, w.txtCmd, w.btnAddChkSum, w.cbLiveMacro};
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(fields[i]->isEnabled(), enabled[i] == '1');
        // The focus is checked before the two clicks below, because they move it to the radix
        // buttons.
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // The radix buttons must form a group of their own. If they shared one with the modes,
        // clicking them would uncheck the mode.
        QTest::mouseClick(w.rbDec, Qt::LeftButton);
        QTest::mouseClick(w.rbHex, Qt::LeftButton);
        QVERIFY(to->isChecked());
        // Fields in the field colour when enabled, in their panel's when not.
        const QColor field = QApplication::palette().color(QPalette::Base);
        // The palette's Disabled group is read below whatever the field's state, so it has to be
        // set anew at each switch: to the field colour for an enabled field and to this panel
        // colour for a disabled one.
        const QColor panel = w.pnlAldl->palette().color(QPalette::Window);
        for (QWidget *edit : {static_cast<QWidget *>(w.txtPktSize), static_cast<QWidget *>(w.txtCmd),
                              static_cast<QWidget *>(w.cbLiveMacro)})
            QCOMPARE(edit->palette().color(QPalette::Disabled, QPalette::Base),
                     edit->isEnabled() ? field : panel);
    }
    // The settings group and the run buttons are not the modes' business.
    QVERIFY(w.gbAldl->isEnabled());
    QVERIFY(w.btnLiveTest->isEnabled());
}

void SetupTest::commandDefaultOnEnteringCommandMode()
{
    Fixture f;
    TFSetup &w = f.Make();
    QVERIFY(OpenActive(w));
    w.txtMsgID->setText("$10");
    w.txtLenID->setText("$20");
    // The default is filled in only for an empty box, so it has to be cleared of the command that
    // the showing loaded. The IDs were changed first, to tell the fields' values from the built-in
    // ones.
    w.txtCmd->clear();
    QTest::mouseClick(w.rbCmd, Qt::LeftButton);
    QCOMPARE(w.txtCmd->text(), QString("$10,$20"));
    QCOMPARE(QApplication::focusWidget(), w.txtCmd);

    // Leaving the mode disables the box but keeps its text, so that coming back finds the command
    // again.
    QTest::mouseClick(w.rbChatter, Qt::LeftButton);
    QVERIFY(!w.txtCmd->isEnabled());
    QCOMPARE(w.txtCmd->text(), QString("$10,$20"));

    // Receiving the focus later applies the rule again; blanks are a command.
    QTest::mouseClick(w.rbCmd, Qt::LeftButton);
    w.txtCmd->setText(" ");
    // The rule is applied when the box receives the focus, so the focus has to leave it first.
    // Setting the focus on a widget that already has it sends no event.
    w.txtMsgID->setFocus();
    w.txtCmd->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.txtCmd->text(), QString(" "));
    w.txtCmd->clear();
    w.txtMsgID->setFocus();
    w.txtCmd->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.txtCmd->text(), QString("$10,$20"));
}

void SetupTest::hostReadsControls()
{
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    w.txtMsgID->setText("$E4");
    // The values are handed over as typed, without a check, so a base length of "x" must arrive as
    // "x". Judging it is left to whoever reads it.
    w.txtLenID->setText("x");
    w.cbPort->setCurrentText("3");
    // No choice in a list is passed on as an empty string, not as the first entry or the default.
    w.cbParity->setCurrentIndex(-1);
    w.txtT2->setText("7");
    QCOMPARE(w.MsgIdText(), std::string("$E4"));
    QCOMPARE(w.BaseLenText(), std::string("x"));
    const AldlPortSettings s = w.PortSettings();
    QCOMPARE(s.Port, std::string("3"));
    QCOMPARE(s.Baud, std::string("8192"));
    QCOMPARE(s.Parity, std::string());
    QCOMPARE(s.Data, std::string("8"));
    QCOMPARE(s.Stop, std::string("1"));
    QCOMPARE(s.T1 + "/" + s.T2 + "/" + s.T3, std::string("20/7/50"));
}

// ---------------------------------------------------------------------------
// Keys and closing

void SetupTest::keys_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("focus");
    // The rows set this by hand because what a key does depends on which buttons are enabled, not
    // on a real run.
    QTest::addColumn<bool>("running");   // Run/Test disabled, Stop enabled
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("pressed");   // the button clicked, or none

    // In an edit, a list or on a radio button, Enter stands for the page's start button. The
    // keypad's Enter has a key code of its own and needs its own row.
    QTest::newRow("ALDL Enter in an edit") << "tsAldl" << "txtMsgID" << false << int(Qt::Key_Return) << "btnLiveTest";
    QTest::newRow("ALDL keypad Enter") << "tsAldl" << "txtWait" << false << int(Qt::Key_Enter) << "btnLiveTest";
    QTest::newRow("ALDL Enter on a radio") << "tsAldl" << "rbChatter" << false << int(Qt::Key_Return) << "btnLiveTest";
    QTest::newRow("ALDL Enter, Run disabled") << "tsAldl" << "txtMsgID" << true << int(Qt::Key_Return) << "";
    // A push button with the focus takes Enter for itself, ahead of the page's start button.
    QTest::newRow("ALDL Enter on Defaults") << "tsAldl" << "btnDefault" << false << int(Qt::Key_Return) << "btnDefault";
    QTest::newRow("ALDL Esc idle") << "tsAldl" << "txtMsgID" << false << int(Qt::Key_Escape) << "";
    QTest::newRow("ALDL Esc running") << "tsAldl" << "txtMsgID" << true << int(Qt::Key_Escape) << "btnLiveStop";
    // The Port page has nothing to start or stop, so neither key presses a button there, even with
    // the stop buttons enabled.
    QTest::newRow("Port Enter") << "tsPort" << "txtT1" << false << int(Qt::Key_Return) << "";
    QTest::newRow("Port Esc") << "tsPort" << "txtT1" << true << int(Qt::Key_Escape) << "";
    QTest::newRow("Debug Enter") << "tsDebug" << "cbDummyMacro" << false << int(Qt::Key_Return) << "btnDummyTest";
    QTest::newRow("Debug Esc running") << "tsDebug" << "cbDummyMacro" << true << int(Qt::Key_Escape)
                                       << "btnDummyStop";
    QTest::newRow("Debug Esc idle") << "tsDebug" << "cbDummyMacro" << false << int(Qt::Key_Escape) << "";
}

void SetupTest::keys()
{
    QFETCH(QString, page);
    QFETCH(QString, focus);
    QFETCH(bool, running);
    QFETCH(int, key);
    QFETCH(QString, pressed);
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    w.tab->setCurrentWidget(w.findChild<QWidget *>(page));

    QStringList clicked;
    const QList<QPushButton *> buttons = {w.btnLiveTest, w.btnLiveStop, w.btnDummyTest, w.btnDummyStop,
                                          w.btnDefault, w.btnOK, w.btnCancel};
    for (QPushButton *b : buttons) {
        // All receivers of the signal are removed, so a press starts no run, saves nothing and
        // closes nothing. The press itself still goes through the button, so a disabled button
        // stays silent as it would in use.
        QObject::disconnect(b, &QPushButton::clicked, nullptr, nullptr);   // see the press, run nothing
        QObject::connect(b, &QPushButton::clicked, &w, [&clicked, b] { clicked << b->objectName(); });
    }
    w.btnLiveTest->setEnabled(!running);
    w.btnDummyTest->setEnabled(!running);
    w.btnLiveStop->setEnabled(running);
    w.btnDummyStop->setEnabled(running);

    QWidget *target = w.findChild<QWidget *>(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // The whole list is compared, so a key that presses the right button and a second one as well
    // fails the test.
    QCOMPARE(clicked, pressed.isEmpty() ? QStringList() : QStringList({pressed}));
    QVERIFY(w.isVisible());   // neither key closes the window
}

void SetupTest::closeHidesPageInFront_data()
{
    // The second column tells whether closing on this page must ask a run to stop. That holds for
    // the two pages that can start one.
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("stop");
    QTest::newRow("ALDL") << "tsAldl" << true;
    QTest::newRow("Debug") << "tsDebug" << true;
    QTest::newRow("Macros") << "tsMacros" << false;
    QTest::newRow("Port") << "tsPort" << false;
}

void SetupTest::closeHidesPageInFront()
{
    QFETCH(QString, page);
    QFETCH(bool, stop);
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    w.tab->setCurrentWidget(w.findChild<QWidget *>(page));
    // The flag is cleared just before the close, so a true afterwards can only come from hiding
    // the page.
    w.StopRequested = false;
    // The page is already in front when the text changes. The lists therefore stay empty unless
    // closing leaves the Macros page, which rebuilds them from this line.
    w.memMacros->setPlainText("Late=1");
    w.btnCancel->click();
    QCOMPARE(w.StopRequested, stop);
    // Only leaving the Macros page refreshes the lists.
    QCOMPARE(Items(w.cbLiveMacro), page == "tsMacros" ? QStringList({"Late"}) : QStringList());
    QVERIFY(w.btnCompile->isHidden());
}

void SetupTest::closeDuringRunWaitsForRun()
{
    // A run lets the window process its messages; Ok pressed then saves at
    // once but closes the window only when the run's handler returns.
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    // The callback only notes what it saw and the test checks it later. A failing QVERIFY inside a
    // lambda would return from the lambda alone and let the test go on.
    bool visibleAfterOk = false;
    bool savedAtOnce = false;
    f.Script.OnProcessMessages = [&] {
        w.btnOK->click();
        visibleAfterOk = w.isVisible();
        savedAtOnce = FileExists(Settings);
    };
    // The steps are: the guarded body pumps messages, the script's callback presses Ok, both files
    // are saved and the close is put off, the body goes on with the window still visible, and
    // RunGuarded closes it on return. Closing earlier would take the window away from under the
    // code of the run.
    w.RunGuarded([&] {
        w.ProcessMessages();
        QVERIFY(w.isVisible());
    });
    QVERIFY(visibleAfterOk);
    QVERIFY(savedAtOnce);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Accepted));

    // The close box during a run waits the same way.
    Open(w);
    // The callback is replaced before the second run, or Ok would be pressed again and the result
    // would be Accepted.
    f.Script.OnProcessMessages = [&] { w.close(); };
    w.RunGuarded([&] {
        w.ProcessMessages();
        QVERIFY(w.isVisible());
    });
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), int(QDialog::Rejected));
}

// ---------------------------------------------------------------------------
// Log check box

void SetupTest::logDialogCancelKeepsBoxChecked()
{
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    // The script has no answer prepared for the file dialog, and that counts as the user
    // cancelling it.
    QTest::mouseClick(w.chkLog, Qt::LeftButton);
    QCOMPARE(f.Script.SaveDialogs, 1);
    QCOMPARE(f.Script.SaveFilters, QStringList({"Log only received data (*.alg)"}));
    QCOMPARE(w.dlgSave->nameFilters(),
             QStringList({"Log only received data (*.alg)", "Binary data is extracted (*.alb)",
                          "Trace entire sent and received packets (*.alt)"}));
    // After a cancelled dialog the box is checked although no log is open, so the check mark alone
    // does not tell whether anything is logged.
    QVERIFY(w.chkLog->isChecked());
    QVERIFY(w.AldlLink->LogFileName.empty());

    // Unchecking asks nothing.
    QTest::mouseClick(w.chkLog, Qt::LeftButton);
    QVERIFY(!w.chkLog->isChecked());
    QCOMPARE(f.Script.SaveDialogs, 1);
}

void SetupTest::logDialogOpensChosenFile()
{
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    // Each dialog takes the next answer. The first name has no suffix and the second has one, to
    // cover both ways a log's kind is found.
    f.Script.SaveAnswers = {QString("capture"), QString("trace.alt")};
    QTest::mouseClick(w.chkLog, Qt::LeftButton);
    const std::string first = (std::filesystem::current_path() / "capture.alg").string();
    // The link gets an absolute path, so a later change of the working directory cannot move the
    // log.
    QCOMPARE(w.AldlLink->LogFileName, first);   // the default suffix added
    QVERIFY(FileExists("capture.alg"));
    QVERIFY(w.chkLog->isChecked());
    // In this test the mode equals the position of the file's suffix in the dialog's filter list:
    // .alg is first and gives 0, .alt is third and gives 2.
    QCOMPARE(w.AldlLink->LogMode, uint8_t(0));

    // Unchecked, the log goes on; checked again, a second log replaces it.
    QTest::mouseClick(w.chkLog, Qt::LeftButton);
    QCOMPARE(w.AldlLink->LogFileName, first);
    QTest::mouseClick(w.chkLog, Qt::LeftButton);
    QCOMPARE(w.AldlLink->LogMode, uint8_t(2));
    QVERIFY(QString::fromStdString(w.AldlLink->LogFileName).endsWith("/trace.alt"));
    // The descriptor count is the proof that the first log was closed and not just forgotten. The
    // new name alone would look the same either way.
    QCOMPARE(OpenCount("capture.alg"), 0);
    QCOMPARE(OpenCount("trace.alt"), 1);
}

void SetupTest::logExistingFileAnsweredNo()
{
    Fixture f;
    // The content serves as a mark: opening the log for writing would have emptied the file.
    WriteFile("old.alt", "keep");
    TFSetup &w = f.Make();
    Open(w);
    f.Script.SaveAnswers = {QString("old.alt")};
    f.Script.Answers = {Gui::Answer::No};
    QTest::mouseClick(w.chkLog, Qt::LeftButton);
    QCOMPARE(f.Script.Boxes.size(), std::size_t(1));
    QCOMPARE(f.Script.Boxes[0].Kind, BoxKind::Question);
    QCOMPARE(f.Script.Boxes[0].Caption, QString("Log file..."));
    // The dialog's answer was a relative name, and the question shows it as an absolute path, so
    // the user sees which file is meant.
    QCOMPARE(f.Script.Boxes[0].Text,
             "File " + QDir::current().absoluteFilePath("old.alt") + " already exists. Do you want to replace it?");
    QVERIFY(!w.chkLog->isChecked());
    QVERIFY(w.AldlLink->LogFileName.empty());
    QCOMPARE(ReadFile("old.alt"), std::string("keep"));
}

void SetupTest::logCreateFailureUnchecksBox()
{
    Fixture f;
    TFSetup &w = f.Make();
    Open(w);
    // The folder does not exist, so creating the file fails for every user, even one whom mode
    // bits do not stop.
    f.Script.SaveAnswers = {QString("no/such/folder/x.alg")};
    QTest::mouseClick(w.chkLog, Qt::LeftButton);
    const QStringList plain = f.Script.Texts(BoxKind::Plain);
    QCOMPARE(plain.size(), 1);
    // Only the beginning is compared, since what follows is the reason for the failure. It is a
    // plain box, not the error box used when saving fails.
    QVERIFY2(plain[0].startsWith("Can't create log file: "), qPrintable(plain[0]));
    QVERIFY(!w.chkLog->isChecked());
    QVERIFY(w.AldlLink->LogFileName.empty());
}

void SetupTest::destroyClosesLogEvenWhenPlacementFails()
{
    Fixture f;
    // The settings file is created empty so that it can be made read-only later. By then the
    // showing is over, so the one write left to fail is that of the placement.
    WriteFile(Settings, "");
    TFSetup &w = f.Make();
    Open(w);
    f.Script.SaveAnswers = {QString("data.alg")};
    QTest::mouseClick(w.chkLog, Qt::LeftButton);
    w.btnCancel->click();
    QCOMPARE(OpenCount("data.alg"), 1);   // the log outlives the showing
    ReadOnly(Settings);
    // The destructor stores the placement, which fails here, and must still go on to close the
    // log. The error appears in a box, since an exception leaving a destructor would end the
    // program.
    f.W.reset();
    QCOMPARE(f.Script.Texts(BoxKind::Error), QStringList({"Unable to write to ./Dashmere.ini."}));
    QCOMPARE(OpenCount("data.alg"), 0);
}

// The macro supplies main with a QApplication, which the widgets need. The class is defined in a
// .cpp file, so the code that moc generates for Q_OBJECT has to be included at the end, after the
// class is complete.
QTEST_MAIN(SetupTest)
#include "SetupTest.moc"
