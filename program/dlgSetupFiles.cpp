// The setup window's settings file, its profile and its placement.
#include "dlgSetup.h"

#include "Gui.h"
#include "ProfileText.h"
#include "SetupValues.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <stdexcept>

namespace {

const char *const SettingsPath = "./Dashmere.ini";

// Which control holds each value; its key and default are the core's.
struct TextValue {
    QLineEdit *TFSetup::*Edit;
    SetupKey Where;
};
struct ChoiceValue {
    QComboBox *TFSetup::*List;
    SetupKey Where;
};

// Profile, section "ALDL", in the order they are read.
const TextValue ProfileTexts[] = {
    {&TFSetup::txtMsgID, SetupKeys::MsgId},
    {&TFSetup::txtLenID, SetupKeys::BaseLen},
    {&TFSetup::txtWait, SetupKeys::Wait},
    {&TFSetup::txtPktSize, SetupKeys::PktSize},
    {&TFSetup::txtCmd, SetupKeys::Command},   // the command default
};
// Settings, section "PORT".
const ChoiceValue PortChoices[] = {
    {&TFSetup::cbPort, SetupKeys::Port},
    {&TFSetup::cbBaud, SetupKeys::Baud},
    {&TFSetup::cbData, SetupKeys::Data},
    {&TFSetup::cbParity, SetupKeys::Parity},
    {&TFSetup::cbStop, SetupKeys::Stop},
};
const TextValue PortTexts[] = {
    {&TFSetup::txtT1, SetupKeys::T1},
    {&TFSetup::txtT2, SetupKeys::T2},
    {&TFSetup::txtT3, SetupKeys::T3},
};

// What a text value writes: the bytes it was loaded with while the user has
// not changed it.
std::string Text(const QLineEdit *edit)
{
    return Gui::FileText(edit);
}

// The first item equal to the text ignoring case; none when no item is.
void Choose(QComboBox *list, const std::string &text)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(Gui::ToStd(list->itemText(i)));
    list->setCurrentIndex(ChooseItemIndex(items, text));
}

[[noreturn]] void WriteFailed(const TIniFile &ini)
{
    throw std::runtime_error("Unable to write to " + ini.FileName());
}

void Write(TIniFile &ini, std::string_view section, const IniEntries &entries)
{
    if (!ini.WriteStrings(section, entries))
        WriteFailed(ini);
}

// Drops the memo's lines without "=" and shows the result in the memo.
std::vector<std::string> StorableLines(QPlainTextEdit *memo)
{
    std::vector<std::string> lines = Gui::FileLines(memo);
    const std::size_t before = lines.size();
    RemoveLinesWithoutEquals(lines);
    if (lines.size() != before)
        Gui::SetFileLines(memo, lines);
    return lines;
}

void WriteSection(TIniFile &ini, std::string_view section, const std::vector<std::string> &lines)
{
    // Erased and written back in one step, so that a full disk or a crash in
    // between can never cost the user the section's lines.
    if (!ReplaceSectionWithLines(ini, section, lines))
        WriteFailed(ini);
}

void MergeSection(const TIniFile &ini, std::string_view section, QPlainTextEdit *memo)
{
    std::vector<std::string> lines = Gui::FileLines(memo);
    ReadSectionIntoLines(ini, section, lines);
    Gui::SetFileLines(memo, lines);
}

// Placement values are kept where Qt's geometry arithmetic cannot overflow.
constexpr int PlacementLimit = QWIDGETSIZE_MAX;

int Clamp(int32_t v, int lo)
{
    return static_cast<int>(std::clamp<int32_t>(v, lo, PlacementLimit));
}

TIniFile &Opened(const std::unique_ptr<TIniFile> &ini, const char *what)
{
    if (!ini)
        throw std::logic_error(std::string("The ") + what + " is not open");
    return *ini;
}

} // namespace

void TFSetup::txtCmdDefault()
{
    if (txtCmd->text().isEmpty())
        txtCmd->setText(txtMsgID->text() + QLatin1Char(',') + txtLenID->text());
}

void TFSetup::SetDefaults()
{
    for (const TextValue &v : ProfileTexts)
        if (v.Where.Default)
            (this->*v.Edit)->setText(QString::fromLatin1(v.Where.Default));
    txtReplyID->clear();
    chkEcho->setChecked(true);
    txtCmdDefault();
    rbHex->setChecked(true);
    SetRadix();
    for (const ChoiceValue &v : PortChoices)
        Choose(this->*v.List, v.Where.Default);
    for (const TextValue &v : PortTexts)
        (this->*v.Edit)->setText(QString::fromLatin1(v.Where.Default));
}

void TFSetup::Load()
{
    SetDefaults();
    const TIniFile &profile = Opened(ProfileIni, "profile");
    const TIniFile &settings = Opened(SettingsIni, "settings file");

    // Each read falls back to what the control holds now: the default just
    // set, or for the command whatever was typed before.
    for (const TextValue &v : ProfileTexts) {
        QLineEdit *edit = this->*v.Edit;
        Gui::SetFileText(edit, profile.ReadString("ALDL", v.Where.Key, Text(edit)));
    }
    Gui::SetFileText(txtReplyID, profile.ReadString("ALDL", SetupKeys::ReplyId.Key, SetupKeys::ReplyId.Default));
    ProfileHybrid = SetupYes(profile.ReadString("ALDL", SetupKeys::Hybrid.Key, SetupKeys::Hybrid.Default));
    chkEcho->setChecked(SetupYes(settings.ReadString("ALDL", SetupKeys::Echo.Key, SetupKeys::Echo.Default)));
    if (SetupYes(settings.ReadString("ALDL", SetupKeys::Hex.Key, SetupKeys::Hex.Default)))
        rbHex->setChecked(true);
    else
        rbDec->setChecked(true);
    SetRadix();
    for (const ChoiceValue &v : PortChoices) {
        QComboBox *list = this->*v.List;
        Choose(list, settings.ReadString("PORT", v.Where.Key, Gui::ToStd(list->currentText())));
    }
    for (const TextValue &v : PortTexts) {
        QLineEdit *edit = this->*v.Edit;
        Gui::SetFileText(edit, settings.ReadString("PORT", v.Where.Key, Text(edit)));
    }
    MergeSection(profile, "WORDS", memWords);
    MergeSection(profile, "MACROS", memMacros);
}

void TFSetup::Save()
{
    TIniFile &profile = Opened(ProfileIni, "profile");
    TIniFile &settings = Opened(SettingsIni, "settings file");

    IniEntries aldl;
    for (const TextValue &v : ProfileTexts)
        aldl.emplace_back(v.Where.Key, Text(this->*v.Edit));
    AddOptionalAldl(profile, Text(txtReplyID), ProfileHybrid, aldl);
    Write(profile, "ALDL", aldl);

    Write(settings, "ALDL",
          {{SetupKeys::Echo.Key, SetupFlag(chkEcho->isChecked())}, {SetupKeys::Hex.Key, SetupFlag(rbHex->isChecked())}});

    IniEntries port;
    for (const ChoiceValue &v : PortChoices)
        port.emplace_back(v.Where.Key, Gui::ToStd((this->*v.List)->currentText()));
    for (const TextValue &v : PortTexts)
        port.emplace_back(v.Where.Key, Text(this->*v.Edit));
    Write(settings, "PORT", port);

    const std::vector<std::string> words = StorableLines(memWords);
    const std::vector<std::string> macros = StorableLines(memMacros);
    WriteSection(profile, "WORDS", words);
    WriteSection(profile, "MACROS", macros);
}

void TFSetup::btnDefaultClick()
{
    SetDefaults();
}

void TFSetup::btnOKClick()
{
    Save();
}

void TFSetup::FormCreate()
{
    AldlLink = std::make_unique<TAldl>(this, &RealSerialApi());
    SettingsIni = std::make_unique<TIniFile>(SettingsPath);
    RestorePlacement();
}

void TFSetup::FormDestroy()
{
    // Each step runs even when the one before it failed: the link object must
    // go, so that an open log is closed.
    Gui::Guard(this, [this] {
        if (SettingsIni)
            StorePlacement();
    });
    SettingsIni.reset();
    Gui::Guard(this, [this] {
        if (AldlLink)
            AldlLink->CloseLog();
    });
    AldlLink.reset();
}

void TFSetup::FormActivate()
{
    ProfileIni = std::make_unique<TIniFile>(ProfileName, WholeProfileStorage());   // a stream built on another, whole
    tab->setCurrentWidget(tsAldl);
    Load();
    txtMsgID->setFocus();
    AdvertiseMacros();
}

void TFSetup::FormDeactivate()
{
    ProfileIni.reset();
}

void TFSetup::RestorePlacement()
{
    const TIniFile &ini = *SettingsIni;
    // Each value is applied at once; a bad one stops the rest.
    auto read = [&ini](const char *key, const char *def) { return StrToIntStrict(ini.ReadString("FSetup", key, def)); };
    move(Clamp(read("Left", "0"), -PlacementLimit), y());
    move(x(), Clamp(read("Top", "0"), -PlacementLimit));
    resize(Clamp(read("Width", "600"), minimumWidth()), height());
    resize(width(), Clamp(read("Height", "400"), minimumHeight()));

    const std::string state = ini.ReadString("FSetup", "State", "Normal");
    if (state == "Maximized")
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    else if (state == "Normal" || state == "Minimized")
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void TFSetup::StorePlacement()
{
    TIniFile &ini = *SettingsIni;
    const Qt::WindowStates s = windowState();
    const char *state = (s & Qt::WindowMinimized) ? "Minimized" : (s & Qt::WindowMaximized) ? "Maximized" : "Normal";
    // Only a normal window has a placement of its own; otherwise the last
    // normal one stays stored.
    if (std::string_view(state) == "Normal")
        Write(ini, "FSetup",
              {{"Left", std::to_string(x())},
               {"Top", std::to_string(y())},
               {"Width", std::to_string(width())},
               {"Height", std::to_string(height())}});
    Write(ini, "FSetup", {{"State", state}});
}
