// The program's Chinese texts, as the translation catalogue lists them.
#pragma once

extern const char* const program_texts[];
extern const int program_text_count;
