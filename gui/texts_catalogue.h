// The program's Chinese texts, as the translation catalogue lists them: the
// entries that carry their English, and the texts whose English is in
// gui/translations/quellport_en.ts.
#pragma once

#include "core/text.h"

extern const Text catalogue_entries[];
extern const int catalogue_entry_count;
extern const char* const program_texts[];
extern const int program_text_count;
