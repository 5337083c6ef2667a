#pragma once
// A window ready for live and dry runs: its port is the scripted serial
// double and opens; the Help tab's words, the given macros, message ID $F4,
// base length $56, a long wait (pauses take no time under the script), no
// echo, Hex.

#include "WindowFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

struct RunWindow {
    Fixture F;

    TFSetup &Make(const QStringList &macros, const SerialApi &api = fakeserial::Api())
    {
        TFSetup &w = F.Make();
        fakeserial::S().initResult = 0;
        w.AldlLink->SetSerialApi(&api);
        Open(w);
        w.memWords->setPlainText(QStringList({"GetBus=$00", "ALDL=$01", "Format_0=$00", "ClrMalf=$0a"}).join(u'\n'));
        w.memMacros->setPlainText(macros.join(u'\n'));
        w.AdvertiseMacros();
        w.txtMsgID->setText("$F4");
        w.txtLenID->setText("$56");
        w.txtWait->setText("3000");
        w.chkEcho->setChecked(false);
        w.rbHex->click();
        return w;
    }
};
