// .adx definitions from strangers: read into a profile, or refused whole.
//
// Input: the file's bytes.
//
// A refusal must say why in one line.  A profile must be what --convert
// promises: its text read back through the store gives the same sections
// (so written again, the same text), and every section compiles as the
// front ends compile it (values, codes, reply lengths, macros); the notes
// are single lines.
#include "Definition.h"
#include "FuzzDefinition.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CheckImport([](std::string_view bytes) { return ImportAdx(bytes, "fuzz.adx"); },
                std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
