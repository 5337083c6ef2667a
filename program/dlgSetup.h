#pragma once
// The setup window: the settings and the profile, the ALDL, Port, Macros,
// Debug and Help pages, the live runner and the macro debugger.
// Split by concern: dlgSetup.cpp (building the window, events, keys),
// dlgSetupFiles.cpp (settings, profile, placement), dlgSetupHelp.cpp (help
// text), dlgSetupLive.cpp (live runner), dlgSetupDebug.cpp (macro debugger).

#include "Aldl.h"
#include "IniFile.h"

#include <QDialog>

#include <memory>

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
    bool StopRequested = false;
    int ErrorCount = 0;

    // Controls (objectName = member name)
    QTabWidget *tab;
    QWidget *tsAldl, *tsPort, *tsMacros, *tsDebug, *tsHelp;
    QWidget *Panel1, *Panel2;
    QGroupBox *gbAldl, *gbPort, *gbTime;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10,
        *Label11, *Label12, *Label13, *Label14, *Label18, *Label22, *Label23, *lblLength;
    QLineEdit *txtMsgID, *txtLenID, *txtWait, *txtPktSize, *txtCmd, *txtErrors, *txtWaitMsg;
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
    void LiveChatter();
    void LiveCmd(int32_t messageId, int32_t baseLength, bool echo);
    void LiveMacro(int32_t messageId, int32_t baseLength, bool echo);
    void ProcessErrors(const std::string &message);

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
};
