// Case-insensitive search in 8-bit text, one comparison for the whole
// program: the ASCII letters A-Z and a-z count as one case, every other byte
// (UTF-8 and GB2312 text included) must match exactly, whatever the locale.
#pragma once

// The letter in upper case; every other byte as it is.
constexpr char fold_ascii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the zero-terminated text begins with needle, letters folded.
constexpr bool starts_with_folded(const char* text, const char* needle)
{
    for (; *needle != '\0'; ++text, ++needle)
        if (*text == '\0' || fold_ascii(*text) != fold_ascii(*needle)) return false;
    return true;
}

// First occurrence of needle in haystack, letters folded; nullptr when
// absent; haystack itself for an empty needle. Used for the keyword colours
// of the console and to tell an .fls image by its path.
const char* find_folded(const char* haystack, const char* needle);
