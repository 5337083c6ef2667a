#pragma once
// The setup window: the settings and the profile, the ALDL, Port, Macros,
// Debug and Help pages, the live runner and the macro debugger.
// Split by concern: dlgSetup.cpp (building the window, events, keys),
// dlgSetupFiles.cpp (settings, profile, placement), dlgSetupHelp.cpp (help
// text), dlgSetupLive.cpp (live runner), dlgSetupDebug.cpp (macro debugger),
// dlgSetupRun.cpp (what a run shows in the window).

#include "Aldl.h"
#include "AldlRun.h"
#include "IniFile.h"
#include "PortAccess.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QWidget;
class TrafficPane;
class QEvent;
class QHideEvent;
class QKeyEvent;
class QShowEvent;

class TFSetup : public QDialog, public IAldlHost {
    Q_OBJECT
public:
    explicit TFSetup(QWidget *parent = nullptr);   // runs FormCreate
    ~TFSetup() override;                           // runs FormDestroy

    // Fields
    std::string ProfileName;
    std::unique_ptr<TIniFile> SettingsIni;
    std::unique_ptr<TIniFile> ProfileIni;
    std::unique_ptr<TAldl> AldlLink;
    // Set by every Stop and by leaving a run's tab; the runs see RunControl.
    bool StopRequested = false;
    int ErrorCount = 0;
    // Stop and Skip of the live and dry runs in progress.
    TRunControl RunControl;

    // Controls (objectName = member name)
    QTabWidget *tab;
    QWidget *tsAldl, *tsPort, *tsMacros, *tsDebug, *tsHelp;
    QWidget *Panel1, *Panel2;
    QGroupBox *gbAldl, *gbPort, *gbTime;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10,
        *Label11, *Label12, *Label13, *Label14, *Label18, *Label22, *Label23, *lblLength;
    QLineEdit *txtMsgID, *txtReplyID, *txtLenID, *txtWait, *txtPktSize, *txtCmd, *txtErrors, *txtWaitMsg;
    QLineEdit *txtT1, *txtT2, *txtT3;
    QCheckBox *chkEcho, *chkLog;
    QRadioButton *rbChatter, *rbCmd, *rbMacro, *rbHex, *rbDec;
    QComboBox *cbLiveMacro, *cbDummyMacro, *cbPort, *cbBaud, *cbData, *cbParity, *cbStop;
    QPushButton *btnAddChkSum, *btnLiveTest, *btnLiveSkip, *btnLiveStop;
    QPushButton *btnDummyTest, *btnDummySkip, *btnDummyStop;
    QPushButton *btnCompile, *btnDefault, *btnOK, *btnCancel;
    TrafficPane *reScan, *reDebug;
    QPlainTextEdit *memWords, *memMacros;
    QSplitter *Splitter1;
    QTextEdit *RichEdit1;
    QFileDialog *dlgSave;

    // Settings and profile
    void SetDefaults();
    void Load();
    void Save();
    void txtCmdDefault();
    void btnDefaultClick();
    void btnOKClick();
    void FormCreate();
    void FormDestroy();
    void FormActivate();
    void FormDeactivate();

    // Window
    void SetInput();
    void SetInputEnable();
    void SetRadix();
    void DialogControls(bool enable);
    void AdvertiseMacros();
    void tsMacrosShow();
    bool CompileMacros();
    void btnCompileClick();
    void btnAddChkSumClick();
    void chkLogClick();

    // Live runner
    void btnLiveTestClick();
    void btnLiveSkipClick();
    void btnLiveStopClick();
    // The run's values from the ALDL tab's fields.
    RunValues FieldValues() const;

    // Macro debugger
    void btnDummyTestClick();
    void btnDummySkipClick();
    void btnDummyStopClick();

    // IAldlHost
    std::string MsgIdText() override;
    std::string BaseLenText() override;
    AldlPortSettings PortSettings() override;
    void ShowMessage(const std::string &text) override;
    bool AskYesNo(const std::string &caption, const std::string &text) override;

    // Lets the window process its pending messages once (one pass of a run).
    void ProcessMessages();
    // Sleeps the window's thread; negative values pause 0 ms.
    void Pause(int32_t ms);

    // Window additions
    QWidget *pnlAldl;       // the ALDL page's top panel
    QLabel *lblDevice;      // the device the chosen port number names
    // The profile's [ALDL] Hybrid (a 160/8192-baud hybrid ECM), as loaded:
    // no control shows it; the runs honour it and a save keeps it.
    bool ProfileHybrid = false;
    // The help text the Help page starts with.
    static QString HelpText();
    // Runs one handler of this window inside the error guard.  A close asked
    // for while a run is processing its messages waits until the outermost
    // handler has returned.
    void RunGuarded(const std::function<void()> &fn);
    // Closes the window (Ok, Cancel, the close box): the profile is released,
    // the window hidden, and the page in front gets its hide event.
    void done(int result) override;
    // The device path for the chosen port number (empty when none), and what
    // keeps this user from opening it, if anything.
    void ShowPortDevice();
    // Who the device line asks about; tests put someone else here.
    PortUser (*DeviceUser)() = &PortUser::Current;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWindow();
    void BuildAldlPage();
    void BuildPortPage();
    void BuildMacrosPage();
    void BuildDebugPage();
    void BuildHelpPage();
    void BuildBottomPanel();
    void BindEvents();
    void ChainTabOrder();
    void PlaceAldlPage();
    void PlaceBottomPanel();
    void TabChanged(int index);
    void PageShow(QWidget *page);
    void PageHide(QWidget *page);
    void UpdateDefaultButton();
    void Deactivating();
    void RestorePlacement();
    void StorePlacement();
    template <class Sender, class Signal>
    void Bind(Sender *sender, Signal signal, void (TFSetup::*handler)());

    int FrontPage = 0;          // the page whose show event ran last
    bool Active = false;        // between FormActivate and FormDeactivate
    int HandlerDepth = 0;       // guarded handlers on the stack
    int ProcessDepth = 0;       // ProcessMessages calls on the stack
    std::optional<int> PendingDone;
};
