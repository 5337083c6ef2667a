#include "ReadOnlyRequests.h"

#include "Aldl.h"
#include "Common.h"
#include "Macro.h"

bool ReadOnlyMode(int mode)
{
    switch (mode) {
    case 0x01:   // data stream
    case 0x02:   // memory read
    case 0x03:   // read addresses
    case 0x00:   // back to normal
    case 0x08:   // silence the chatter
    case 0x09:   // resume the chatter
        return true;
    default:
        return false;
    }
}

std::string ModeText(int mode)
{
    const char *what = nullptr;
    switch (mode) {
    case -1:
        return "a request without a mode";
    case 0x00: what = "back to normal"; break;
    case 0x01: what = "data stream"; break;
    case 0x02: what = "memory read"; break;
    case 0x03: what = "read addresses"; break;
    case 0x04: what = "actuators and overrides"; break;
    case 0x05: what = "download code"; break;
    case 0x06: what = "execute downloaded code"; break;
    case 0x08: what = "silence the chatter"; break;
    case 0x09: what = "resume the chatter"; break;
    case 0x0A: what = "clear the trouble codes"; break;
    default: what = "not known to only read"; break;
    }
    return Format("mode $%02X (%s)", mode & 0xFF, what);
}

std::optional<TChangingStep> FirstChangingStep(TMacro &macro, int32_t index)
{
    if (index < 0 || index >= MacroSlots)
        return std::nullopt;
    std::optional<TChangingStep> found;
    uint8_t frame[AldlBufSize];
    for (int item = 0; item < MacroItems && !found; ++item) {
        const TItem &it = macro.Items[index][item];
        if (it.IsClear())
            break;
        // The mode byte steps only with the first word; a high byte repeats after 65536 steps.
        const bool steps = it.WordCount > 0 && it.Offsets[0] != 0;
        const int32_t iterations = !steps ? 1 : it.Iters == 0 ? 65536 : it.Iters;
        macro.Select(index);
        macro.CurItem = item;
        for (int32_t iter = 0; iter < iterations; ++iter) {
            macro.CurIter = iter;
            const int32_t n = macro.BuildFrame(frame, 0, 0);
            const int mode = n > 2 ? frame[2] : -1;
            if (mode < 0 || !ReadOnlyMode(mode)) {
                found = TChangingStep{item, iter, mode};
                break;
            }
        }
    }
    macro.Deselect();
    return found;
}
