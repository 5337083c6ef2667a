/*
 * Message boxes, save dialogs, event passes and pauses asked for through the free functions here
 * go to one Hooks object: the real desktop's, or whichever was installed last. Script installs
 * itself as such an object, answers from queues filled beforehand and records what was asked. The
 * text half converts between byte strings and Qt text, and lets edit fields remember the bytes
 * they were loaded from, so that a field left alone gives back exactly those bytes. That needs
 * SetFileText or SetFileLines before the matching FileText or FileLines. Guard ties the halves
 * together by turning an exception into an error box.
 */
#include "Gui.h"
#include "Common.h"

#include "Common.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QStylePainter>
#include <QTextBlock>

#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <thread>

namespace Gui {

namespace {

Hooks RealDesktop;
// Null means RealDesktop is in use. The pointer owns nothing, so an installed object has to be
// taken out again before it dies.
Hooks *Installed = nullptr;

// A message box centred on the screen rather than on its parent.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        // The base class goes first, as it may still settle the size, and the position is worked
        // out from that size.
        QMessageBox::showEvent(event);
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
};

// Flips r left to right within outer, keeping its size and its top. With outer spanning x 0 to 99
// and r spanning 0 to 12, the new left is 0 + 99 - 12 = 87, so r ends at 99.
QRect Mirrored(const QRect &r, const QRect &outer)
{
    return QRect(outer.left() + outer.right() - r.right(), r.top(), r.width(), r.height());
}

// The last resort when the error box itself throws; it uses plain stdio and no Qt.
void ReportUnshowable(const char *what)
{
    std::fprintf(stderr, "Brivano: an error could not be shown: %s\n", what);
}

} // namespace

// The style's own pieces, with the indicator and the caption swapped.
void PaintCaptionLeft(QWidget *w, const QStyleOptionButton &opt, bool radio)
{
    QStylePainter p(w);
    const QStyle *s = w->style();
    // Only the copy gets mirrored rectangles. The style is asked for each piece with the untouched
    // opt, or one flip would feed into the next.
    QStyleOptionButton part = opt;
    part.rect = Mirrored(s->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                           &opt, w),
                         opt.rect);
    p.drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, part);
    part.rect = Mirrored(
        s->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, w), opt.rect);
    p.drawControl(radio ? QStyle::CE_RadioButtonLabel : QStyle::CE_CheckBoxLabel, part);
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(w);
        focus.rect = Mirrored(
            s->subElementRect(radio ? QStyle::SE_RadioButtonFocusRect : QStyle::SE_CheckBoxFocusRect, &opt, w),
            opt.rect);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// Cuts at the first dot, not the last: "/opt/BRIVANO.x64.exe" gives "Brivano". A name that starts
// with a dot ends up empty, hence the check before the first letter is raised.
QString AppTitleFor(const QString &programPath)
{
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    name = name.toLower();
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QString AppTitle()
{
    return AppTitleFor(QCoreApplication::applicationFilePath());
}

// The rules are the core's, shared with the terminal front end.
QString ErrorText(const QString &message)
{
    // The leading :: reaches the core's function; inside this namespace the bare name would find
    // this one.
    return FromStd(::ErrorText(ToStd(message)));
}

QString DisplayText(const QString &text)
{
    return FromStd(::DisplayText(ToStd(text)));
}

Answer Hooks::ShowBox(QWidget *parent, const Box &box)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (box.Kind == BoxKind::Error) {
        icon = QMessageBox::Critical;
    } else if (box.Kind == BoxKind::Question) {
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
    }
    CentredBox mb(icon, box.Caption, DisplayText(box.Text), buttons, parent);
    mb.setTextFormat(Qt::PlainText);   // a macro line is shown as typed, never as markup
    const int result = mb.exec();
    // Boxes that only inform report Ok however they were closed. For a question, anything but a
    // clear Yes counts as No.
    if (box.Kind != BoxKind::Question)
        return Answer::Ok;
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

// No value means the user cancelled or nothing was selected; callers need not tell the two apart.
std::optional<QString> Hooks::RunSaveDialog(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

void Hooks::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void Hooks::Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Hooks &Current()
{
    // Looked up afresh on each call, so installing or removing hooks takes effect from the next
    // box or pause.
    return Installed ? *Installed : RealDesktop;
}

// Passing null goes back to the real desktop. The caller keeps the returned pointer to restore
// what was there before.
Hooks *Install(Hooks *hooks)
{
    Hooks *previous = Installed;
    Installed = hooks;
    return previous;
}

void ShowPlain(QWidget *parent, const QString &text)
{
    Current().ShowBox(parent, Box{BoxKind::Plain, AppTitle(), text});
}

void ShowError(QWidget *parent, const QString &message)
{
    Current().ShowBox(parent, Box{BoxKind::Error, AppTitle(), ErrorText(message)});
}

bool AskYesNo(QWidget *parent, const QString &caption, const QString &text)
{
    return Current().ShowBox(parent, Box{BoxKind::Question, caption, text}) == Answer::Yes;
}

std::optional<QString> RunSaveDialog(QFileDialog &dialog)
{
    return Current().RunSaveDialog(dialog);
}

void ProcessMessages()
{
    Current().ProcessMessages();
}

void Pause(int ms)
{
    // Hooks reached this way see no negative time: Pause(-5) arrives, and is recorded by a Script,
    // as 0.
    Current().Pause(ms < 0 ? 0 : ms);
}

// Returns true only when fn ran to its end. The message is copied out first and shown after the
// catch block, so a failure while showing it meets its own handlers.
bool Guard(QWidget *parent, const std::function<void()> &fn)
{
    QString message;
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        // An exception's text may mix encodings, so it is decoded piece by piece rather than as a
        // whole.
        message = MessageText(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // Nothing may leave a handler, not even a failure to show the box.
    try {
        ShowError(parent, message);
    } catch (const std::exception &e) {
        ReportUnshowable(e.what());
    } catch (...) {
        ReportUnshowable("unknown");
    }
    return false;
}

// Scripts may nest, each remembering the one it displaced. They must be destroyed in reverse
// order, or an outer one would restore a pointer that no longer fits.
Script::Script() : Previous(Install(this)) {}

Script::~Script()
{
    Install(Previous);
}

QStringList Script::Texts(BoxKind kind) const
{
    QStringList out;
    for (const Box &b : Boxes)
        if (b.Kind == kind)
            out << b.Text;
    return out;
}

Answer Script::ShowBox(QWidget *, const Box &box)
{
    // Recorded before OnBox runs, so the callback already finds this box in the list. The text is
    // kept as the caller gave it, without DisplayText.
    Boxes.push_back(box);
    if (OnBox)
        OnBox(box);
    if (box.Kind != BoxKind::Question)
        return Answer::Ok;
    // An unexpected question gets No, and boxes of other kinds use up no answer.
    if (Answers.empty())
        return Answer::No;
    const Answer a = Answers.front();
    Answers.pop_front();
    return a;
}

std::optional<QString> Script::RunSaveDialog(QFileDialog &dialog)
{
    ++SaveDialogs;
    SaveFilters << dialog.selectedNameFilter();
    // An empty queue and a queued empty answer both act as a cancel, but only the latter is taken
    // off the queue.
    if (SaveAnswers.empty())
        return std::nullopt;
    const std::optional<QString> answer = SaveAnswers.front();
    SaveAnswers.pop_front();
    if (!answer)
        return std::nullopt;
    // As if typed into the dialog and confirmed, so the dialog's own rules
    // (folder, default suffix) apply and it keeps the name for next time.
    dialog.selectFile(*answer);
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? *answer : files.first();
}

void Script::ProcessMessages()
{
    ++Passes;
    if (OnProcessMessages)
        OnProcessMessages();
    else
        QCoreApplication::processEvents();
}

void Script::Pause(int ms)
{
    // The time is only noted; nothing sleeps here, so scripted runs do not wait.
    Pauses.push_back(ms);
    if (OnPause)
        OnPause(ms);
}

QFont SansFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    // Sized in pixels, not points, so the height does not follow the screen's DPI setting.
    f.setPixelSize(11);
    return f;
}

QFont MonoFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                   QStringLiteral("DejaVu Sans Mono")});
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(11);
    return f;
}

std::string ToStd(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The length is passed explicitly, so a zero byte inside the text does not cut it short.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {

// Relies on CharSize giving 1 for a byte that starts no well-formed character, so a size of 1
// above 0x7F marks bad input. The empty string passes.
bool IsUtf8(const std::string &text)
{
    for (std::size_t at = 0, size = 0; at < text.size(); at += size) {
        size = CharSize(text, at);
        if (size == 1 && static_cast<unsigned char>(text[at]) > 0x7F)
            return false;
    }
    return true;
}

QString Utf8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The lines a memo holds, as it holds them (a no-break space stays one).
QStringList MemoTexts(const QPlainTextEdit *memo)
{
    QStringList parts;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        parts << b.text();
    // A text that ends in a line break has no empty line after it.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

// Dynamic property names shared by both kinds of field, with different contents: a byte array and
// a string on a line edit, lists of them on a memo.
const char *const LoadedBytes = "brivanoLoadedBytes";
const char *const LoadedText = "brivanoLoadedText";

} // namespace

QString FromStd(const std::string &text)
{
    // All or nothing: one malformed byte makes the whole text Latin-1. The bytes C3 A9 E9 thus
    // become three characters, where MessageText gives two.
    if (IsUtf8(text))
        return Utf8(text);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Decodes well-formed runs as UTF-8 and each stray byte as Latin-1. For C3 A9 E9 the loop steps
// over the first two bytes, meets E9 at 2, adds the run 0 to 2 as "é", then E9 as another "é", and
// sets run to 3. The final append adds whatever follows the last stray byte, possibly nothing.
QString MessageText(const std::string &text)
{
    QString out;
    std::size_t run = 0;   // start of the well-formed run not yet added
    for (std::size_t at = 0, size = 0; at < text.size(); at += size) {
        size = CharSize(text, at);
        const auto byte = static_cast<unsigned char>(text[at]);
        if (size == 1 && byte > 0x7F) {
            out += Utf8(std::string_view(text).substr(run, at - run));
            out += QChar(byte);
            run = at + 1;
        }
    }
    out += Utf8(std::string_view(text).substr(run));
    return out;
}

std::vector<std::string> MemoLines(const QPlainTextEdit *memo)
{
    std::vector<std::string> lines;
    const QStringList parts = MemoTexts(memo);
    lines.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString &p : parts)
        lines.push_back(ToStd(p));
    return lines;
}

void SetMemoLines(QPlainTextEdit *memo, const std::vector<std::string> &lines)
{
    QStringList parts;
    for (const std::string &l : lines)
        parts << FromStd(l);
    // The counterpart of MemoTexts, which drops one empty last line. The lines "a" and "" become
    // "a", break, break; the memo holds three blocks, and reading drops the third. No lines at all
    // give an empty memo, which reads back as none.
    QString text = parts.join(QLatin1Char('\n'));
    // A last empty line needs a line break after it, or it would vanish.
    if (!lines.empty() && lines.back().empty())
        text += QLatin1Char('\n');
    memo->setPlainText(text);
}

void SetFileText(QLineEdit *edit, const std::string &bytes)
{
    edit->setText(FromStd(bytes));   // also clears the user's modified flag
    edit->setProperty(LoadedBytes, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Read back from the field rather than taken from the input, since the field may hold the text
    // differently from how it was given.
    edit->setProperty(LoadedText, edit->text());
}

std::string FileText(const QLineEdit *edit)
{
    const QVariant bytes = edit->property(LoadedBytes);
    // The text is compared as well because setText from code clears the modified flag. Without the
    // stored bytes, a lone E9 loaded as "é" would come back as C3 A9.
    if (bytes.isValid() && !edit->isModified() && edit->text() == edit->property(LoadedText).toString())
        return bytes.toByteArray().toStdString();
    return ToStd(edit->text());
}

void SetFileLines(QPlainTextEdit *memo, const std::vector<std::string> &lines)
{
    SetMemoLines(memo, lines);
    QByteArrayList bytes;
    for (const std::string &l : lines)
        bytes << QByteArray(l.data(), static_cast<qsizetype>(l.size()));
    memo->setProperty(LoadedBytes, QVariant::fromValue(bytes));
    // Must follow SetMemoLines, as it records what the memo really shows; FileLines compares
    // against that.
    memo->setProperty(LoadedText, MemoTexts(memo));
}

std::vector<std::string> FileLines(const QPlainTextEdit *memo)
{
    const QStringList now = MemoTexts(memo);
    // A memo never loaded through SetFileLines has no such property and yields an empty list, so
    // its lines are simply encoded as UTF-8.
    const QByteArrayList loaded = memo->property(LoadedBytes).value<QByteArrayList>();
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(now.size()));
    // Untouched: every line as loaded, even one the memo shows split or changed.
    if (now == memo->property(LoadedText).toStringList()) {
        for (const QByteArray &b : loaded)
            lines.push_back(b.toStdString());
        return lines;
    }
    // Otherwise each line still showing a loaded line takes that line's bytes,
    // loaded lines that look alike being taken in their order.
    QHash<QString, std::deque<qsizetype>> shown;
    // Keys are the lines as shown, values the positions they were loaded from. If E9 and "x" were
    // loaded and the user adds "y", the first two get their own bytes back and "y" goes through
    // ToStd.
    for (qsizetype i = 0; i < loaded.size(); ++i)
        shown[FromStd(loaded[i].toStdString())].push_back(i);
    for (const QString &line : now) {
        auto it = shown.find(line);
        // A line used up earlier leaves an empty queue behind in the hash, so finding the key is
        // not enough.
        if (it != shown.end() && !it->empty()) {
            lines.push_back(loaded[it->front()].toStdString());
            it->pop_front();
        } else {
            lines.push_back(ToStd(line));
        }
    }
    return lines;
}

// Turns "Text|*.txt;*.log|All (*.*)|*.*" into "Text (*.txt *.log)" and "All (*.*)", the second
// already naming its patterns. Parts are taken in pairs, so a description without patterns at the
// end is dropped, and an empty filter gives an empty list.
QStringList NameFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        const QString &description = parts[i];
        out << (description.contains(QLatin1Char('(') + patterns + QLatin1Char(')'))
                    ? description
                    : description + QLatin1String(" (") + patterns + QLatin1Char(')'));
    }
    return out;
}

// Tells only whether a display or platform was named, not whether it can be opened. The search
// starts at 1 to skip the program's own name.
bool HasDisplay(int argc, char **argv)
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

} // namespace Gui

// Beyond enabling, this recolours combo boxes and line edits: a disabled one takes its parent's
// window colour and blends into it, an enabled one gets the application's field colour. Other
// widgets keep their palette.
void EnableControl(QWidget *control, bool enabled)
{
    control->setEnabled(enabled);
    const bool isCombo = qobject_cast<QComboBox *>(control) != nullptr;
    if (!isCombo && !qobject_cast<QLineEdit *>(control))
        return;
    const QWidget *parent = control->parentWidget();
    // Taken from the application's palette, because the control's own Base may still hold the
    // colour set by an earlier call.
    const QColor colour = enabled ? QApplication::palette(control).color(QPalette::Active, QPalette::Base)
                          : parent ? parent->palette().color(QPalette::Active, QPalette::Window)
                                   : QApplication::palette().color(QPalette::Active, QPalette::Window);
    QPalette pal = control->palette();
    // All three groups are set, since a disabled widget or one in an inactive window draws from a
    // different group than an active one.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, colour);
        if (isCombo)   // a drop-down list without typing is drawn in the button colour
            pal.setColor(g, QPalette::Button, colour);
    }
    control->setPalette(pal);
}
