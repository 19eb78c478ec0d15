/*
 * Tries each start position from the left, so the first match wins.
 */
#include "core/text_search.h"

const char* find_folded(const char* haystack, const char* needle)
{
    if (*needle == '\0') return haystack;
    for (; *haystack != '\0'; ++haystack)
        if (starts_with_folded(haystack, needle)) return haystack;
    return nullptr;
}
