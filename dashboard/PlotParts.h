#pragma once
// What the plot files share: the names of values as the plots show them.

#include "ValueOutput.h"
#include "Values.h"

#include <QString>

namespace PlotParts {

inline QString Text(const std::string &s) { return QString::fromStdString(s); }

inline QString NameAndUnit(const TValueDef &def) { return Text(NameWithUnit(def)); }

} // namespace PlotParts
