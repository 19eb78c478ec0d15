// strtohexarray on arbitrary text and budget: it must never read past the
// terminator nor write more than budget bytes (both caught by ASan, as text
// and output are exact-size heap blocks), and must use up any text that the
// budget covers.
#include "serial/hex_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // The first two bytes give a budget from -64 to a few past the text.
    int budget = static_cast<int>((data[0] << 8 | data[1]) % 4200) - 64;
    data += 2;
    size -= 2;
    auto text = std::make_unique<char[]>(size + 1);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    size_t room = budget > 0 ? static_cast<size_t>(budget) : 0;
    auto out = std::make_unique<unsigned char[]>(room ? room : 1);
    int result = strtohexarray(out.get(), budget, text.get());
    if (result != 0 && result != -1) std::abort();
    if (budget >= 0 && static_cast<size_t>(budget) >= std::strlen(text.get()) && result != 0) std::abort();
    return 0;
}
