// Macro debugger: shows every frame a macro would send, without the port.
#include "dlgSetup.h"

void TFSetup::btnDummyTestClick() {}

void TFSetup::btnDummySkipClick() { AldlLink->Macro->SkipRequested = true; }

void TFSetup::btnDummyStopClick() { StopRequested = true; }
