// Live runner: chatter, commands and macros on the port.
#include "dlgSetup.h"

#include <QPushButton>

void TFSetup::btnLiveTestClick() {}

void TFSetup::btnLiveSkipClick() { AldlLink->Macro->SkipRequested = true; }

void TFSetup::btnLiveStopClick() { StopRequested = true; }

void TFSetup::LiveChatter() {}

void TFSetup::LiveCmd(int32_t, int32_t, bool) {}

void TFSetup::LiveMacro(int32_t, int32_t, bool) {}

void TFSetup::ProcessErrors(const std::string &) {}
