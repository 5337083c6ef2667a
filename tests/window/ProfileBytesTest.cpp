// Ok writes back what it loaded byte for byte, whatever the bytes' encoding,
// as long as the user has not changed it; what the user types goes to the
// files as UTF-8.
#include "WindowFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const char *const Profile = "vs.ald";
const char *const Settings = "Dashmere.ini";

QByteArray B(const char *bytes)
{
    return QByteArray(bytes);
}

std::string S(const QByteArray &bytes)
{
    return bytes.toStdString();
}

IniEntries Entries(const char *path, const char *section)
{
    return TIniFile(path).ReadSectionValues(section);
}

// Typing as the keyboard does it, one character after the other.
void Type(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

void PressOk(TFSetup &w)
{
    w.btnOK->click();
    QVERIFY(!w.isVisible());
}

} // namespace

class ProfileBytesTest : public QObject {
    Q_OBJECT

private slots:
    void untouchedValuesKeepTheirBytes_data();
    void untouchedValuesKeepTheirBytes();
    void typedTextIsUtf8();
    void editedMemoLinesAreUtf8AndTheRestKeepTheirBytes();
};

void ProfileBytesTest::untouchedValuesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << B("$F4,$56");
    QTest::newRow("utf-8") << B("\xC3\xA9t\xC3\xA9");
    QTest::newRow("utf-8, four bytes") << B("a\xF0\x9F\x98\x80z");
    QTest::newRow("utf-8 no-break space") << B("a\xC2\xA0z");
    QTest::newRow("utf-8 line separator") << B("a\xE2\x80\xA8z");
    QTest::newRow("utf-8 paragraph separator") << B("a\xE2\x80\xA9z");
    QTest::newRow("utf-8 byte order mark") << B("\xEF\xBB\xBFz");
    QTest::newRow("utf-8 noncharacters") << B("\xEF\xBF\xBE\xEF\xB7\x90");
    QTest::newRow("latin-1") << B("\xE9t\xE9");
    QTest::newRow("latin-1 no-break space") << B("a\xA0z");
    QTest::newRow("latin-1 next line") << B("a\x85z");
    QTest::newRow("latin-1 soft hyphen") << B("a\xADz");
    QTest::newRow("mixed") << B("\xC3\xA9\xE9");
    QTest::newRow("looks like utf-8 in latin-1") << B("\xC3\xA9t\xE9");
    QTest::newRow("lone continuation") << B("a\x80z");
    QTest::newRow("cut short") << B("a\xE2\x82");
    QTest::newRow("overlong") << B("\xC0\xAF\xE0\x80\xAF");
    QTest::newRow("surrogate") << B("\xED\xA0\x80");
    QTest::newRow("above U+10FFFF") << B("\xF4\x90\x80\x80");
    QTest::newRow("never in utf-8") << B("\xFF\xFE");
    QTest::newRow("control bytes") << B("\x01\x02\x1B|\x7F\x0B\x0C\x1F");
    QTest::newRow("tab inside") << B("a\tz");
}

// Single values (text boxes of both files) and memo lines (names and values)
// through Load and Ok.
void ProfileBytesTest::untouchedValuesKeepTheirBytes()
{
    QFETCH(QByteArray, bytes);
    const std::string b = S(bytes);
    Fixture f;
    WriteFile(Profile, "[ALDL]\r\nCommand=" + b + "\r\nWait=" + b + "\r\n[WORDS]\r\nW=" + b + "\r\nN" + b +
                           "=1\r\n[MACROS]\r\nM=" + b + "\r\n");
    WriteFile(Settings, "[PORT]\r\nt1=" + b + "\r\n");
    TFSetup &w = f.Make();
    Open(w);
    QCOMPARE(w.txtCmd->text(), Gui::FromStd(b));
    w.tab->setCurrentWidget(w.tsMacros);   // visiting the memos changes nothing
    w.tab->setCurrentWidget(w.tsAldl);
    PressOk(w);

    TIniFile profile(Profile);
    QCOMPARE(profile.ReadString("ALDL", "Command", "<none>"), b);
    QCOMPARE(profile.ReadString("ALDL", "Wait", "<none>"), b);
    QCOMPARE(Entries(Profile, "WORDS"), (IniEntries{{"W", b}, {"N" + b, "1"}}));
    QCOMPARE(Entries(Profile, "MACROS"), (IniEntries{{"M", b}}));
    QCOMPARE(TIniFile(Settings).ReadString("PORT", "t1", "<none>"), b);
    QVERIFY(f.Script.Boxes.empty());

    // And again after a second showing, when the memos merge what they hold.
    Open(w);
    PressOk(w);
    QCOMPARE(TIniFile(Profile).ReadString("ALDL", "Command", "<none>"), b);
    QCOMPARE(Entries(Profile, "WORDS"), (IniEntries{{"W", b}, {"N" + b, "1"}}));
    QCOMPARE(Entries(Profile, "MACROS"), (IniEntries{{"M", b}}));
}

void ProfileBytesTest::typedTextIsUtf8()
{
    Fixture f;
    WriteFile(Profile, "[ALDL]\r\nCommand=\xE9t\xE9\r\nWait=\xE9\r\nPktSize=\xE9\r\n");
    TFSetup &w = f.Make();
    QVERIFY(OpenActive(w));
    QCOMPARE(w.txtCmd->text(), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    // Typed over with the very same text: typed, so UTF-8.
    QTest::mouseClick(w.rbCmd, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), w.txtCmd);
    w.txtCmd->selectAll();
    Type(w.txtCmd, QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    // One letter added to a value: the whole value is the user's now.
    w.txtWait->setFocus();
    w.txtWait->end(false);
    Type(w.txtWait, "1");
    PressOk(w);
    TIniFile profile(Profile);
    QCOMPARE(profile.ReadString("ALDL", "Command", ""), std::string("\xC3\xA9t\xC3\xA9"));
    QCOMPARE(profile.ReadString("ALDL", "Wait", ""), std::string("\xC3\xA9" "1"));
    QCOMPARE(profile.ReadString("ALDL", "PktSize", ""), std::string("\xE9"));
}

void ProfileBytesTest::editedMemoLinesAreUtf8AndTheRestKeepTheirBytes()
{
    Fixture f;
    WriteFile(Profile, "[WORDS]\r\nA=\xE9\r\nB=\xE9\r\nC=\xC3\xA9\r\n[MACROS]\r\nM=\xE9\r\n");
    TFSetup &w = f.Make();
    Open(w);
    QCOMPARE(MemoList(w.memWords), QStringList({"A=\u00E9", "B=\u00E9", "C=\u00E9"}));
    // The user changes the second line and adds one; the others stay as loaded.
    QTextCursor c(w.memWords->document()->findBlockByNumber(1));
    c.movePosition(QTextCursor::EndOfBlock);
    c.insertText(QStringLiteral("x"));
    c.movePosition(QTextCursor::End);
    c.insertText(QString::fromUtf8("\nD=\xC3\xA9"));
    PressOk(w);
    QCOMPARE(Entries(Profile, "WORDS"),
             (IniEntries{{"A", "\xE9"}, {"B", "\xC3\xA9x"}, {"C", "\xC3\xA9"}, {"D", "\xC3\xA9"}}));
    QCOMPARE(Entries(Profile, "MACROS"), (IniEntries{{"M", "\xE9"}}));

    // A line without "=" is dropped on Ok; the lines left keep their bytes.
    Open(w);
    w.memMacros->appendPlainText(QStringLiteral("comment"));
    PressOk(w);
    QCOMPARE(MemoList(w.memMacros), QStringList({"M=\u00E9"}));
    QCOMPARE(Entries(Profile, "MACROS"), (IniEntries{{"M", "\xE9"}}));
    QCOMPARE(Entries(Profile, "WORDS"),
             (IniEntries{{"A", "\xE9"}, {"B", "\xC3\xA9x"}, {"C", "\xC3\xA9"}, {"D", "\xC3\xA9"}}));
}

QTEST_MAIN(ProfileBytesTest)
#include "ProfileBytesTest.moc"
