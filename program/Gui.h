#pragma once
// What the windows need from the desktop, kept in one place: the application
// title, modal boxes, the save dialog, processing pending messages, pausing,
// the error guard, fonts and the enabled look of fields.
//
// Everything modal or blocking goes through the installed Gui::Hooks.  The
// program uses the real ones; a test installs a Gui::Script, which records
// every box and answers it from a script, so that nothing waits for a user.

#include <QCheckBox>
#include <QFont>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QStyleOptionButton>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace Gui {

// The title of a program file: its name without folder and without
// everything from the first dot on, first letter upper case, the others
// lower case ("/usr/bin/brivano" gives "Brivano").
QString AppTitleFor(const QString &programPath);
// The running program's title: the caption of every plain and error box.
QString AppTitle();

// The text the error box shows for a message: "." appended when the last
// character sorts after "." (a text ending in a letter or digit gets one).
QString ErrorText(const QString &message);

// What a box shows on screen: the "\r" line breaks of the compiler's
// messages become real line breaks.
QString DisplayText(const QString &text);

enum class BoxKind { Plain, Error, Question };
enum class Answer { Ok, Yes, No };

struct Box {
    BoxKind Kind;
    QString Caption;
    QString Text;   // as the program gives it ("\r" kept); Error: ErrorText applied
};

// The modal and blocking parts.  The base class is the real desktop.
class Hooks {
public:
    virtual ~Hooks() = default;
    // Shows a modal box; Plain and Error answer Ok, Question Yes or No.
    virtual Answer ShowBox(QWidget *parent, const Box &box);
    // Runs the save dialog modally: the chosen path, or nothing on cancel.
    virtual std::optional<QString> RunSaveDialog(QFileDialog &dialog);
    // Lets the application process its pending events once.
    virtual void ProcessMessages();
    // Sleeps the calling thread (ms is never negative here).
    virtual void Pause(int ms);
};

// The hooks in force.
Hooks &Current();
// Installs `hooks` (nullptr: the real desktop again); returns the previous
// ones (nullptr when the real desktop was in force).
Hooks *Install(Hooks *hooks);

// The entry points the windows call.
void ShowPlain(QWidget *parent, const QString &text);
void ShowError(QWidget *parent, const QString &message);   // ErrorText applied
bool AskYesNo(QWidget *parent, const QString &caption, const QString &text);
std::optional<QString> RunSaveDialog(QFileDialog &dialog);
void ProcessMessages();
void Pause(int ms);   // a negative time pauses 0 ms

// Runs `fn`.  An exception that escapes it ends it and is shown in the error
// box; the caller goes on.  True when `fn` ran to its end.
bool Guard(QWidget *parent, const std::function<void()> &fn);

// A script for tests: installs itself for its lifetime, records every box
// and save dialog, and answers from queues.  Nothing is shown, nothing
// sleeps.
class Script : public Hooks {
public:
    Script();
    ~Script() override;
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    // Every box, in the order shown.
    std::vector<Box> Boxes;
    // Answers to question boxes, front first; an unscripted question is
    // answered No.
    std::deque<Answer> Answers;
    // Called for every box before it is answered (the box is already in
    // Boxes); may act on the window, e.g. look at its state.
    std::function<void(const Box &)> OnBox;

    // Answers to save dialogs, front first: a file name as typed into the
    // dialog (the dialog's default suffix is added as the real dialog adds
    // it), or nothing for Cancel.  An unscripted dialog is cancelled.
    std::deque<std::optional<QString>> SaveAnswers;
    // How many save dialogs were run, and the name filter each one had
    // selected when it was run.
    int SaveDialogs = 0;
    QStringList SaveFilters;

    // Each ProcessMessages() calls OnProcessMessages when set, otherwise lets
    // the application process its events once.  Passes counts the calls.
    std::function<void()> OnProcessMessages;
    int Passes = 0;
    // Each Pause() is recorded (after the negative-to-0 rule) and calls
    // OnPause when set; no time passes.
    std::vector<int> Pauses;
    std::function<void(int)> OnPause;

    // The boxes of one kind, texts only.
    QStringList Texts(BoxKind kind) const;

    Answer ShowBox(QWidget *parent, const Box &box) override;
    std::optional<QString> RunSaveDialog(QFileDialog &dialog) override;
    void ProcessMessages() override;
    void Pause(int ms) override;

private:
    Hooks *Previous;
};

// Fonts the layout is drawn for, with the fallbacks Linux has.
QFont SansFont();   // "MS Sans Serif", 11 pixels
QFont MonoFont();   // "Courier New", 11 pixels

// Paints a check box or radio button with its indicator right of its caption.
void PaintCaptionLeft(QWidget *button, const QStyleOptionButton &option, bool radio);

// Check boxes and radio buttons whose caption stands left of their box
// (the text still reads left to right); a click anywhere on them counts.
template <class Base>
class CaptionLeft : public Base {
public:
    using Base::Base;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStyleOptionButton opt;
        this->initStyleOption(&opt);
        PaintCaptionLeft(this, opt, std::is_base_of_v<QRadioButton, Base>);
    }
    bool hitButton(const QPoint &pos) const override { return this->rect().contains(pos); }
};
using CaptionLeftCheckBox = CaptionLeft<QCheckBox>;
using CaptionLeftRadioButton = CaptionLeft<QRadioButton>;

// Text of the controls and of the files: the files hold bytes, the controls
// Unicode.  A text of well-formed UTF-8 shows as such; any other shows byte
// for byte as Latin-1, so that nothing typed on another system turns into
// replacement characters.  What the controls hold goes out as UTF-8.
std::string ToStd(const QString &text);
QString FromStd(const std::string &text);
// A message for a box: each well-formed UTF-8 sequence is its character and
// every other byte its Latin-1 one, so that a stray byte shows as one odd
// character and the rest of the message reads as written.
QString MessageText(const std::string &text);

// The lines of a memo: a text that ends in a line break has no empty line
// after it; every other empty line is a line.  SetMemoLines writes them back
// so that MemoLines gives the same lines again.
std::vector<std::string> MemoLines(const QPlainTextEdit *memo);
void SetMemoLines(QPlainTextEdit *memo, const std::vector<std::string> &lines);

// Values loaded from a file.  The control remembers the bytes it was given:
// as long as the user has not changed what it shows, they are what goes back
// to the file, byte for byte whatever their encoding; what the user typed
// goes as UTF-8.
void SetFileText(QLineEdit *edit, const std::string &bytes);
std::string FileText(const QLineEdit *edit);
// The same per memo line: a line the user left as it was keeps its bytes.
void SetFileLines(QPlainTextEdit *memo, const std::vector<std::string> &lines);
std::vector<std::string> FileLines(const QPlainTextEdit *memo);

// The name filters of a save dialog from a filter text of the form
// "description|pattern|description|pattern" (patterns separated by ";").
QStringList NameFilters(const QString &filter);

// True when Qt has somewhere to show a window: DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM is set, or "-platform" is among the arguments.
bool HasDisplay(int argc, char **argv);

} // namespace Gui

// Enables or disables a control.  A single-line edit or a drop-down list is
// also drawn in the field colour when enabled and in its parent's colour when
// disabled; other controls only change their enabled state.
void EnableControl(QWidget *control, bool enabled);
