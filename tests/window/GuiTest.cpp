// The desktop helpers: application title, error text, boxes and their
// script, the guard, memo lines, text conversion, the enabled look.
#include "Gui.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using Gui::BoxKind;

// Checks the desktop helpers against fixed examples, mostly from tables: a function ending in
// _data fills rows of input and expected result, and Qt Test then runs the slot of the matching
// name once for each row. Tests that would otherwise stop at a box keep a Gui::Script on the
// stack, which records boxes and pauses and supplies the answers while it lives. One test does
// without it and closes the real box from a timer. Widgets and environment variables are set up
// inside each test, so no slot depends on another having run.
class GuiTest : public QObject {
    Q_OBJECT

private slots:
    void appTitle_data();
    void appTitle();
    void errorText_data();
    void errorText();
    void nameFilters_data();
    void nameFilters();
    void memoLines_data();
    void memoLines();
    void textFromFiles_data();
    void textFromFiles();
    void messageText_data();
    void messageText();
    void enableControl();
    void guardShowsEscapingErrors();
    void scriptAnswersInOrder();
    void realBoxShowsPlainTextWithLineBreaks();
    void hasDisplay_data();
    void hasDisplay();
    void captionLeftClicksAnywhere();
};

void GuiTest::appTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed") << "/usr/bin/brivano" << "Brivano";
    QTest::newRow("upper case with extension") << "BRIVANO.EXE" << "Brivano";
    // The directory goes first, so its own dot does not count: "my.prog.v2" is left, cut at its
    // first dot to "my", then capitalised.
    QTest::newRow("first dot on is dropped") << "/opt/x.y/my.prog.v2" << "My";
    QTest::newRow("mixed case") << "dashMERE" << "Dashmere";
    QTest::newRow("empty") << "" << "";
}

void GuiTest::appTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(Gui::AppTitleFor(path), title);
}

// A full stop is added only when the last character sorts after '.' (0x2E). So '7' (0x37) and '/'
// (0x2F) get one, while '!' (0x21), ')' (0x29) and '.' itself do not.
void GuiTest::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Unable to write to ./Dashmere.ini" << "Unable to write to ./Dashmere.ini.";
    QTest::newRow("digit") << "code 7" << "code 7.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("sorts before .") << "Really!" << "Really!";
    QTest::newRow("parenthesis") << "(x)" << "(x)";
    QTest::newRow("slash sorts after .") << "a/" << "a/.";
    QTest::newRow("empty") << "" << "";
}

void GuiTest::errorText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Gui::ErrorText(message), shown);
}

void GuiTest::nameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("filters");
    // The filter alternates caption and pattern, split at '|'. A caption that already names its
    // pattern is taken as it is, without a second copy.
    QTest::newRow("log types") << "Log only received data (*.alg)|*.alg|Binary data is extracted (*.alb)|*.alb|"
                                  "Trace entire sent and received packets (*.alt)|*.alt"
                               << QStringList({"Log only received data (*.alg)", "Binary data is extracted (*.alb)",
                                               "Trace entire sent and received packets (*.alt)"});
    // Here the captions lack their patterns, so these are appended in parentheses, with the
    // semicolon turned into the space Qt expects between patterns.
    QTest::newRow("patterns added") << "Text|*.txt;*.log|All|*" << QStringList({"Text (*.txt *.log)", "All (*)"});
    // The third part has no pattern to pair with and yields no filter.
    QTest::newRow("odd part ignored") << "Text|*.txt|Dangling" << QStringList({"Text (*.txt)"});
}

void GuiTest::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, filters);
    QCOMPARE(Gui::NameFilters(filter), filters);
}

void GuiTest::memoLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("one line") << "A=1" << QStringList({"A=1"});
    QTest::newRow("final break adds no line") << "A=1\nB=2\n" << QStringList({"A=1", "B=2"});
    QTest::newRow("inner empty line") << "A=1\n\nB=2" << QStringList({"A=1", "", "B=2"});
    // A break ends a line rather than separating two, so a lone break is one empty line, whereas
    // empty text is no line at all.
    QTest::newRow("one empty line") << "\n" << QStringList({""});
    QTest::newRow("empty last line") << "A=1\n\n" << QStringList({"A=1", ""});
    QTest::newRow("blanks kept") << " A = 1 " << QStringList({" A = 1 "});
}

void GuiTest::memoLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QPlainTextEdit memo;
    memo.setPlainText(text);
    std::vector<std::string> expected;
    for (const QString &l : lines)
        expected.push_back(l.toStdString());
    QCOMPARE(Gui::MemoLines(&memo), expected);

    // Written back, the same lines come out.
    QPlainTextEdit other;
    // The round trip also proves that a list holding one empty string does not collapse into an
    // empty list.
    Gui::SetMemoLines(&other, expected);
    QCOMPARE(Gui::MemoLines(&other), expected);
}

void GuiTest::textFromFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("$F4,$56") << "$F4,$56";
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9") << QString::fromUtf8("caf\xc3\xa9");
    QTest::newRow("latin-1 kept") << QByteArray("caf\xe9") << QString::fromLatin1("caf\xe9");
    // The first two bytes alone would be valid UTF-8, but the last one is not, so the whole text
    // is read as Latin-1: three characters, not two.
    QTest::newRow("mixed is latin-1 whole") << QByteArray("\xc3\xa9\xe9") << QString::fromLatin1("\xc3\xa9\xe9");
    // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
    // \xbf escape.
    QTest::newRow("byte order mark kept") << QByteArray("\xef\xbb\xbf" "a") << QString::fromUtf8("\xef\xbb\xbf" "a");
}

void GuiTest::textFromFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Gui::FromStd(bytes.toStdString()), text);
    // The way back starts from the text, so only the text has to survive; a Latin-1 row need not
    // return its original bytes.
    QCOMPARE(Gui::FromStd(Gui::ToStd(text)), text);
}

// Unlike FromStd, which falls back to Latin-1 for the whole text, this conversion replaces only
// the bytes that fit no UTF-8 sequence.
void GuiTest::messageText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("Invalid value: $10000") << "Invalid value: $10000";
    QTest::newRow("utf-8") << QByteArray("Macro: Caf\xc3\xa9") << QString::fromUtf8("Macro: Caf\xc3\xa9");
    // One stray byte is one odd character; the rest reads as written.
    QTest::newRow("a stray byte") << QByteArray("Caf\xc3\xa9 \xe9 Caf\xc3\xa9")
                                  << QString::fromUtf8("Caf\xc3\xa9 \xc3\xa9 Caf\xc3\xa9");
    // The lone \xc3 is followed by \r, which cannot continue it, so it becomes U+00C3 and the line
    // break survives.
    QTest::newRow("a sequence cut short") << QByteArray("\xc3\xa9\xc3\rIn item: \xc3\xa9")
                                          << QString::fromUtf8("\xc3\xa9\xc3\x83\rIn item: \xc3\xa9");
    QTest::newRow("four bytes") << QByteArray("a\xf0\x9f\x98\x80\x80") << QString::fromUtf8("a\xf0\x9f\x98\x80\xc2\x80");
}

void GuiTest::messageText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Gui::MessageText(bytes.toStdString()), text);
}

void GuiTest::enableControl()
{
    QWidget parent;
    QPalette pal = parent.palette();
    // A colour unlike any usual field background, so a field that takes over its parent's window
    // colour can be told from one that kept its own.
    pal.setColor(QPalette::Window, QColor(10, 20, 30));
    parent.setPalette(pal);
    auto *edit = new QLineEdit(&parent);
    auto *list = new QComboBox(&parent);
    auto *label = new QLabel(&parent);
    const QColor field = QApplication::palette().color(QPalette::Base);

    // Starts and ends disabled, so the colour must be both taken from the parent and given back,
    // and the second disabling must work like the first.
    for (bool enabled : {false, true, false}) {
        const QColor expected = enabled ? field : QColor(10, 20, 30);
        for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(list)}) {
            EnableControl(w, enabled);
            QCOMPARE(w->isEnabled(), enabled);
            QCOMPARE(w->palette().color(QPalette::Disabled, QPalette::Base), expected);
            QCOMPARE(w->palette().color(QPalette::Active, QPalette::Base), expected);
        }
        QCOMPARE(list->palette().color(QPalette::Disabled, QPalette::Button), expected);
        // Labels change only their enabled state; their palette must come through untouched.
        const QPalette before = label->palette();
        EnableControl(label, enabled);
        QCOMPARE(label->isEnabled(), enabled);
        QCOMPARE(label->palette(), before);
    }
}

void GuiTest::guardShowsEscapingErrors()
{
    Gui::Script script;
    QVERIFY(Gui::Guard(nullptr, [] {}));
    QVERIFY(!Gui::Guard(nullptr, [] { throw std::runtime_error("Port is busy"); }));
    // An int carries no message, so the guard must catch it separately and report the generic
    // text.
    QVERIFY(!Gui::Guard(nullptr, [] { throw 42; }));
    QCOMPARE(script.Texts(BoxKind::Error), QStringList({"Port is busy.", "Unknown error."}));
    for (const Gui::Box &b : script.Boxes)
        QCOMPARE(b.Caption, Gui::AppTitle());

    // Nothing leaves the guard, not even a failure while showing the box.
    script.OnBox = [](const Gui::Box &) { throw std::runtime_error("cannot show"); };
    QVERIFY(!Gui::Guard(nullptr, [] { throw std::runtime_error("first"); }));
}

void GuiTest::scriptAnswersInOrder()
{
    Gui::Script script;
    script.Answers = {Gui::Answer::Yes, Gui::Answer::No};
    QVERIFY(Gui::AskYesNo(nullptr, "Log file...", "Replace?"));
    QVERIFY(!Gui::AskYesNo(nullptr, "Log file...", "Replace?"));
    // Both scripted answers are used up by now, and a question without one counts as No.
    QVERIFY(!Gui::AskYesNo(nullptr, "Log file...", "Unscripted: No"));
    Gui::ShowPlain(nullptr, "Line 0\rError");
    QCOMPARE(script.Boxes.size(), std::size_t(4));
    QCOMPARE(script.Boxes[0].Caption, QString("Log file..."));
    QCOMPARE(script.Boxes[3].Kind, BoxKind::Plain);
    QCOMPARE(script.Boxes[3].Text, QString("Line 0\rError"));   // the seam sees the text as given

    // A negative time is recorded as 0.
    Gui::Pause(-5);
    Gui::Pause(16);
    QCOMPARE(script.Pauses, std::vector<int>({0, 16}));
    {
        Gui::Script inner;   // scripts nest and restore what was there
        Gui::ShowPlain(nullptr, "inner");
        QCOMPARE(inner.Boxes.size(), std::size_t(1));
    }
    Gui::ShowPlain(nullptr, "outer");
    // The count goes from 4 to 5: the inner box was not recorded here, and recording resumed once
    // the inner script was gone.
    QCOMPARE(script.Boxes.size(), std::size_t(5));
}

void GuiTest::realBoxShowsPlainTextWithLineBreaks()
{
    // The real box, closed from inside its own loop.
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QString caption;
    // ShowPlain blocks until the box is closed, so the timer is set beforehand and fires within
    // the box's own event loop. Capturing locals by reference works because they outlive that
    // call.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->text();
        format = box->textFormat();
        caption = box->windowTitle();
        box->accept();
    });
    Gui::ShowPlain(nullptr, "Line 0 - Macro: <b>M</b>\rError: Not a valid macro.");
    // The tags must appear literally, and \r must arrive as \n.
    QCOMPARE(shown, QString("Line 0 - Macro: <b>M</b>\nError: Not a valid macro."));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(caption, Gui::AppTitle());
}

void GuiTest::hasDisplay_data()
{
    QTest::addColumn<QString>("variable");   // the one set, or none
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("display");
    QTest::newRow("nothing") << "" << "" << false;
    QTest::newRow("X") << "DISPLAY" << "" << true;
    QTest::newRow("Wayland") << "WAYLAND_DISPLAY" << "" << true;
    QTest::newRow("platform variable") << "QT_QPA_PLATFORM" << "" << true;
    QTest::newRow("platform argument") << "" << "-platform" << true;
}

void GuiTest::hasDisplay()
{
    QFETCH(QString, variable);
    QFETCH(QString, argument);
    QFETCH(bool, display);
    const char *names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    QByteArray saved[3];
    for (int i = 0; i < 3; ++i) {
        // The variables of the test run itself would decide the result, so all three are saved and
        // cleared first.
        saved[i] = qgetenv(names[i]);
        qunsetenv(names[i]);
    }
    if (!variable.isEmpty())
        qputenv(variable.toLatin1().constData(), "x");
    // These arrays own the writable characters that argv points to and must outlive the call.
    QByteArray arg0("brivano"), arg1 = argument.toLatin1(), arg2("offscreen");
    char *argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    // With a count of 1 the later entries are out of reach, so a row without an argument passes
    // the program name alone.
    const bool result = Gui::HasDisplay(argument.isEmpty() ? 1 : 3, argv);
    for (int i = 0; i < 3; ++i) {
        // A null array means the variable was not set, so it is removed again rather than left set
        // to an empty value.
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
    // Compared only after the environment is restored, because a failing QCOMPARE returns from the
    // function at once.
    QCOMPARE(result, display);
}

void GuiTest::captionLeftClicksAnywhere()
{
    QWidget parent;
    auto *box = new Gui::CaptionLeftCheckBox(QStringLiteral("Log:"), &parent);
    auto *radio = new Gui::CaptionLeftRadioButton(QStringLiteral("Chatter:"), &parent);
    box->setGeometry(0, 0, 76, 21);
    radio->setGeometry(0, 30, 76, 21);
    parent.show();
    // Positions are relative to the widget: x = 3 of 76 lies on the caption at the left, while x =
    // 70 below lies near the right edge.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, 10));   // on the caption
    QVERIFY(box->isChecked());
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(70, 10));   // on the box
    QVERIFY(radio->isChecked());
}

// Supplies main and the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(GuiTest)
#include "GuiTest.moc"
