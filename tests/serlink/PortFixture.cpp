/*
 * Forms the errText expected for a failure; an empty system text adds nothing.
 */
#include "PortFixture.h"

#include "SystemError.h"

std::string PortTest::Expected(const char *tableText, int sysError)
{
    const std::string text = sys::Text(sysError);
    return std::string(tableText) + (text.empty() ? "" : "\nWindows error: " + text);
}
