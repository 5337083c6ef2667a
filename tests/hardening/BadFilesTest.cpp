// The window opens whatever the settings file and the profile hold, and Ok
// either writes whole files or reports the failure and leaves them untouched.
#include "WindowFixture.h"

#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <random>
#include <sys/stat.h>

using Gui::BoxKind;

namespace {

const char *const SettingsName = "Dashmere.ini";
const char *const ProfileName = "vs.ald";

std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(random());
    return s;
}

// Random text that looks like an initialization file, with every byte value.
std::string RandomIni(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    static const char *const pieces[] = {"[", "]", "=", "\r\n", "\n", "\r", " ", "ALDL", "PORT", "FSetup", "WORDS",
                                         "MACROS", "Left", "baud", "MessageID", "Hex", "Echo", "$F4", "M=1,2", "\0"};
    std::string s;
    while (s.size() < n) {
        if (random() % 4 == 0)
            s += static_cast<char>(random());
        else
            s += std::string(pieces[random() % std::size(pieces)], random() % std::size(pieces) == 19 ? 1 : 0) +
                 pieces[random() % (std::size(pieces) - 1)];
    }
    return s;
}

std::string ManySections(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "[S" + std::to_string(i) + "]\r\nkey=value " + std::to_string(i) + "\r\n";
    return s + "[ALDL]\r\nMessageID=$F5\r\n[PORT]\r\nbaud=9600\r\n";
}

std::string LongLines()
{
    return "[ALDL]\r\nMessageID=" + std::string(1 << 20, 'x') + "\r\n" + std::string(1 << 20, '=') +
           "\r\n[WORDS]\r\nA=" + std::string(1 << 20, '1') + "\r\nB=2\r\n";
}

std::string WithNuls()
{
    return std::string("[ALDL]\r\nMessageID=$F\0 4\r\nHex=N\0\r\n[WO\0RDS]\r\nA=1\r\n[WORDS]\r\nB\0=2\r\nC=3\r\n"
                       "[FSetup]\r\nLeft=1\0 0\r\n",
                       84);
}

enum class Kind { File, Folder, Unreadable };

struct Case {
    Kind kind;
    std::string bytes;
    bool saves;   // else Ok reports "Unable to write" and leaves the file as it was
};

// What Ok must leave: the file whole with the window's values, or the old
// bytes and an "Unable to write" box.
void CheckOk(Fixture &f, const char *name, const std::string &before, Kind kind, bool saves)
{
    TFSetup &w = *f.W;
    const QStringList errors = f.Script.Texts(BoxKind::Error);
    const QString failure = QString("Unable to write to ") + (name == std::string(SettingsName) ? "./Dashmere.ini." : ".\\vs.ald.");
    if (!saves) {
        QVERIFY2(errors.contains(failure), qPrintable(errors.join(" | ")));
        if (kind == Kind::Folder) {
            QVERIFY(std::filesystem::is_directory(name));
        } else {
            ::chmod(name, 0644);
            QCOMPARE(ReadFile(name), before);
        }
        return;
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(" | ")));
    TIniFile ini(name);
    if (name == std::string(ProfileName)) {
        QCOMPARE(QString::fromStdString(ini.ReadString("ALDL", "MessageID", "<none>")), w.txtMsgID->text().left(2047));
        QCOMPARE(QString::fromStdString(ini.ReadString("ALDL", "Command", "<none>")), w.txtCmd->text().left(2047));
    } else {
        QCOMPARE(QString::fromStdString(ini.ReadString("PORT", "t1", "<none>")), w.txtT1->text());
        QCOMPARE(QString::fromStdString(ini.ReadString("ALDL", "Echo", "<none>")), QString("Y"));
    }
}

} // namespace

class BadFilesTest : public QObject {
    Q_OBJECT

private slots:
    void opensAndSaves_data();
    void opensAndSaves();
};

void BadFilesTest::opensAndSaves_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("settings");   // else the profile
    QTest::addColumn<bool>("saves");
    // Every writable file saves, however odd; a folder or a file without any
    // permission (read-only by the user's choice, even for root) does not.
    const std::vector<std::pair<const char *, Case>> cases = {
        {"random bytes", {Kind::File, RandomBytes(64 * 1024, 1), true}},
        {"random ini text", {Kind::File, RandomIni(256 * 1024, 2), true}},
        {"10 MB", {Kind::File, RandomIni(10 * 1024 * 1024, 3), true}},
        {"NUL bytes", {Kind::File, WithNuls(), true}},
        {"100,000 sections", {Kind::File, ManySections(100000), true}},
        {"1 MB lines", {Kind::File, LongLines(), true}},
        {"folder in its place", {Kind::Folder, "", false}},
        {"unreadable", {Kind::Unreadable, "[ALDL]\r\nMessageID=$F5\r\n", false}},
    };
    for (const auto &[name, c] : cases)
        for (bool settings : {true, false})
            QTest::newRow((std::string(name) + (settings ? ", settings" : ", profile")).c_str())
                << int(c.kind) << QByteArray::fromStdString(c.bytes) << settings << c.saves;
}

void BadFilesTest::opensAndSaves()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, settings);
    QFETCH(bool, saves);
    Fixture f;
    const char *name = settings ? SettingsName : ProfileName;
    const std::string before = bytes.toStdString();
    if (Kind(kind) == Kind::Folder) {
        std::filesystem::create_directory(name);
    } else {
        WriteFile(name, before);
        if (Kind(kind) == Kind::Unreadable)
            ::chmod(name, 0);
    }

    TFSetup &w = f.Make();
    Open(w);
    QVERIFY(w.isVisible());
    // Whatever was read, the window works: compile and the macro lists.
    w.AdvertiseMacros();
    w.txtT1->setText("33");
    w.btnOK->click();
    QVERIFY(!w.isVisible());
    CheckOk(f, name, before, Kind(kind), saves);
    // The profile is written first; a failure there stops Ok before the settings.
    if (settings)
        QVERIFY(FileExists(ProfileName));
    ::chmod(name, 0644);
}

QTEST_MAIN(BadFilesTest)
#include "BadFilesTest.moc"
