#pragma once
// Helpers of the window tests: a fresh working directory per case, files as
// bytes, and the sections of an initialization file as the tests expect them.

#include "FakeSerial.h"
#include "Gui.h"
#include "dlgSetup.h"

#include <QComboBox>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Runs the case in an empty temporary folder, so the real files are never
// touched; goes back when done.
class WorkDir {
public:
    WorkDir() : Old(QDir::currentPath())
    {
        QVERIFY2(Dir.isValid(), "no temporary folder");
        QDir::setCurrent(Dir.path());
    }
    ~WorkDir() { QDir::setCurrent(Old); }
    QString Path() const { return Dir.path(); }

private:
    QString Old;
    QTemporaryDir Dir;
};

inline bool FileExists(const std::string &path)
{
    return std::ifstream(path).good();
}

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The sections of a file in order, each as "[name]" followed by its
// "key=value" lines, all as one list (line ends dropped).
inline QStringList IniOutline(const std::string &path)
{
    QStringList out;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            out << QString::fromStdString(line);
    }
    return out;
}

inline QStringList Items(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// Shows the window as the main window's button does, without a modal loop.
inline void Open(TFSetup &w)
{
    w.ProfileName = ".\\vs.ald";
    w.show();
}

// Shown and active, so that focus moves as it does for a user.
inline bool OpenActive(TFSetup &w)
{
    Open(w);
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// The lines of a memo, joined for comparison.
inline QStringList MemoList(const QPlainTextEdit *memo)
{
    QStringList out;
    for (const std::string &l : Gui::MemoLines(memo))
        out << QString::fromStdString(l);
    return out;
}

// The lines of one section in an outline (without its header).
inline QStringList Section(const QStringList &outline, const QString &name)
{
    QStringList out;
    const qsizetype at = outline.indexOf(QLatin1Char('[') + name + QLatin1Char(']'));
    for (qsizetype i = at + 1; at >= 0 && i < outline.size() && !outline[i].startsWith(QLatin1Char('[')); ++i)
        out << outline[i];
    return out;
}

// One case: its folder, the box script, and the window, created when the
// case has written its files.  The window goes first, then the script, then
// the folder.  The window's port is a scripted one that never opens, so no
// press of Run can reach a real device.
struct Fixture {
    WorkDir Dir;
    Gui::Script Script;
    std::unique_ptr<TFSetup> W;

    TFSetup &Make()
    {
        W = std::make_unique<TFSetup>();
        fakeserial::Reset();
        fakeserial::S().initResult = -1;
        fakeserial::S().errText = "no such port";
        W->AldlLink->SetSerialApi(&fakeserial::Api());
        return *W;
    }
    ~Fixture() { W.reset(); }
};
