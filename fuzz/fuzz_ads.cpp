// .ads definitions from strangers: read into a profile, or refused whole.
//
// Input: the file's bytes.
//
// The same checks as fuzz_adx (FuzzDefinition.h): a refusal in one line, a
// profile whose text reads back to the same sections and compiles as the
// front ends compile it, notes of one line each.
#include "Definition.h"
#include "FuzzDefinition.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CheckImport([](std::string_view bytes) { return ImportAds(bytes, "fuzz.ads"); },
                std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
