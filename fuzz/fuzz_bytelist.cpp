// Typed byte lists: TextToBytes into buffers of exactly 255 and 256 bytes
// (ASan sees any write past them), BytesToText back, and the checksum.

#include "Aldl.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

void CheckCapacity(std::string_view text, int32_t capacity)
{
    const std::vector<std::string> items = SplitCommaList(text);
    // Exactly as large as the capacity, so that a write past it is a heap overflow.
    auto buf = std::make_unique<uint8_t[]>(static_cast<std::size_t>(capacity));
    std::memset(buf.get(), 0xA5, static_cast<std::size_t>(capacity));

    int32_t n = -1;
    bool refused = false;
    try {
        n = TAldl::TextToBytes(text, buf.get(), capacity);
    } catch (const EByteList &) {
        refused = true;
    }
    FUZZ_CHECK(refused == (items.size() > static_cast<std::size_t>(capacity)),
               "%zu items into %d bytes: %s", items.size(), capacity, refused ? "refused" : "stored");
    if (refused) {
        for (int32_t i = 0; i < capacity; ++i)
            FUZZ_CHECK(buf[i] == 0xA5, "a refused list stored byte %d", i);
        return;
    }
    FUZZ_CHECK(n == static_cast<int32_t>(items.size()), "count %d for %zu items", n, items.size());
    for (int32_t i = 0; i < n; ++i) {
        int32_t v = 0;
        const uint8_t expected = ParseNumberText(items[i], v) ? static_cast<uint8_t>(v) : 0;
        FUZZ_CHECK(buf[i] == expected, "item %d gave %u, expected %u", i, buf[i], expected);
    }
    for (int32_t i = n; i < capacity; ++i)
        FUZZ_CHECK(buf[i] == 0xA5, "byte %d behind the list was written", i);

    // The list printed in either radix reads back as the same bytes.
    static TAldl link;
    for (int32_t radix : {16, 10}) {
        link.Radix = radix;
        const std::string printed = link.BytesToText(buf.get(), n);
        auto again = std::make_unique<uint8_t[]>(static_cast<std::size_t>(capacity));
        const int32_t m = TAldl::TextToBytes(printed, again.get(), capacity);
        FUZZ_CHECK(m == n && std::memcmp(again.get(), buf.get(), static_cast<std::size_t>(n)) == 0,
                   "radix %d print '%s' does not read back", radix, printed.c_str());
        FUZZ_CHECK(printed.find(' ') == std::string::npos, "printed list holds a blank");
    }

    // A checksum fits behind a list shorter than the 256-byte buffer and closes the sum.
    if (n < AldlBufSize) {
        auto frame = std::make_unique<uint8_t[]>(AldlBufSize);
        std::memcpy(frame.get(), buf.get(), static_cast<std::size_t>(n));
        const int32_t total = TAldl::AddChecksum(frame.get(), n);
        FUZZ_CHECK(total == n + 1, "AddChecksum returned %d for %d", total, n);
        unsigned sum = 0;
        for (int32_t i = 0; i < total; ++i)
            sum += frame[i];
        FUZZ_CHECK(sum % 256 == 0, "frame with checksum sums to %u", sum % 256);
        FUZZ_CHECK(TAldl::Checksum(frame.get(), total) == 0, "checksum of a closed frame is not 0");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    CheckCapacity(text, 255);
    CheckCapacity(text, 256);
    return 0;
}
