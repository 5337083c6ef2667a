// The window knows nothing of the profile's named values, and saving the
// profile must keep their section exactly as the user wrote it.
#include "WindowFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const char *const Profile = "vs.ald";

// The "[VALUES]" section's text: from its header up to the end of its last
// line that is not blank.  Blank lines after it belong to the file's layout,
// which the store may change when it moves the other sections.
std::string ValuesBlock(const std::string &file)
{
    const auto at = file.find("[VALUES]");
    if (at == std::string::npos)
        return {};
    std::size_t end = at;
    std::size_t pos = at;
    while (pos < file.size()) {
        const std::size_t lineEnd = std::min(file.find_first_of("\r\n", pos), file.size());
        const std::string_view line(file.data() + pos, lineEnd - pos);
        if (pos != at && line.starts_with('['))
            break;
        if (line.find_first_not_of(" \t") != std::string_view::npos)
            end = lineEnd;
        pos = lineEnd;
        if (pos < file.size() && file[pos] == '\r')
            ++pos;
        if (pos < file.size() && file[pos] == '\n')
            ++pos;
    }
    return file.substr(at, end - at);
}

// Everything the store might stumble over: a comment, a blank line, a line
// without "=", an empty value, a key twice, blanks around "=", quotes,
// UTF-8, a line that would not even read as a value.
const std::string Values =
    "[VALUES]\r\n"
    "; engine values of the data stream\r\n"
    "EngineSpeed=$01, 1-2, , rpm\r\n"
    "\r\n"
    "Coolant = $01, 3, X-40, °C\r\n"
    "Temp=$01, 4, \"X * 0.75 - 40\", \"deg C\"\r\n"
    "not a value at all\r\n"
    "Dropped=\r\n"
    "Coolant=$01, 4\r\n"
    "Broken=$01, 300\r\n"
    "   ClosedLoop=$01, 13.1   \r\n";

std::string Lf(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

} // namespace

class ProfileValuesTest : public QObject {
    Q_OBJECT

private slots:
    void saveKeepsValuesSection_data();
    void saveKeepsValuesSection();
};

void ProfileValuesTest::saveKeepsValuesSection_data()
{
    QTest::addColumn<QByteArray>("fileBytes");
    const std::string aldl = "[ALDL]\r\nMessageID=$F4\r\nBaseLength=$56\r\n";
    const std::string words = "[WORDS]\r\nGetBus=$00\r\n";
    const std::string macros = "[MACROS]\r\nM=GetBus\r\n";
    auto row = [](const char *name, const std::string &text) { QTest::newRow(name) << QByteArray::fromStdString(text); };
    row("between the sections", aldl + Values + words + macros);
    row("first in the file", Values + aldl + words + macros);
    row("last in the file", aldl + words + macros + Values);
    row("last, no line end at the end", aldl + words + macros + Values.substr(0, Values.size() - 2));
    row("line feeds only", Lf(aldl + Values + words + macros));
    row("the only section", Values);
}

void ProfileValuesTest::saveKeepsValuesSection()
{
    QFETCH(QByteArray, fileBytes);
    const std::string file = fileBytes.toStdString();
    Fixture f;
    WriteFile(Profile, file);
    TFSetup &w = f.Make();
    Open(w);
    // The window shows none of it.
    for (const QPlainTextEdit *memo : {w.memWords, w.memMacros})
        QVERIFY2(!memo->toPlainText().contains("EngineSpeed"), qPrintable(memo->toPlainText()));

    // Every section the window writes changes, so every kind of write runs.
    w.memWords->setPlainText("GetBus=$00\nALDL=$01");
    w.memMacros->setPlainText("M=GetBus\nN=ALDL");
    w.txtWait->setText("25");
    w.btnOK->click();
    QVERIFY(f.Script.Boxes.empty());

    const std::string saved = ReadFile(Profile);
    QVERIFY2(saved != file, "the save wrote nothing");
    QCOMPARE(Section(IniOutline(Profile), "MACROS"), QStringList({"M=GetBus", "N=ALDL"}));
    QCOMPARE(ValuesBlock(saved), ValuesBlock(file));
    QVERIFY(!ValuesBlock(file).empty());

    // And again on the next showing, when the memos are merged.
    Open(w);
    w.btnOK->click();
    QCOMPARE(ValuesBlock(ReadFile(Profile)), ValuesBlock(file));
}

QTEST_MAIN(ProfileValuesTest)
#include "ProfileValuesTest.moc"
