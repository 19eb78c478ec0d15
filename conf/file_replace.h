// Replacing a file's whole content in one step.
#pragma once

#include <string_view>
#include <sys/types.h>

// Writes text to a new temporary file beside path, flushes it to disk and
// renames it over path, so that a crash at any moment leaves either the old
// or the new content under path. The new file gets the given permission
// bits. 0 on success; -1 on any failure, with path untouched and the
// temporary file removed.
int replace_file_contents(const char* path, std::string_view text, mode_t mode);
