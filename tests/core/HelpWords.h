/*
 * Gives the tests one shared word table and four macros, as Name=value lines in the form
 * TMacro::Compile takes for its words and its macros.
 */
#pragma once
#include "Common.h"

// The identifiers of the Help tab's worked examples.
inline const Lines HelpWords = {"GetBus=$00",   "ALDL=$01",         "Format_0=$00",
                                "ClrMalf=$0a",  "BlockMode=$02",    "BlockStart=$C000",
                                "BlockLength=$40", "BlockIters=3",  "Dump=$03"};

inline const Lines HelpMacros = {
    "ALDL_0=GetBus,(ALDL,Format_0):3",
    "Clear_Malf_Codes=GetBus,ClrMalf",
    "Get_64_Bytes=GetBus,(BlockMode,BlockStart+BlockLength):BlockIters",
    "Dump_Bytes=GetBus,(Dump,$0000+6,$0001+6,$0002+6,$0003+6,$0004+6,$0005+6):3",
};
