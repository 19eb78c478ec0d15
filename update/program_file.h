// The program file: on Linux the running program itself, found through
// /proc/self/exe, not a file of that name in the working directory. Its size
// is compared with the package, and it is the file a new build replaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The real path of the running program (no symbolic links), empty when the
// system does not tell it.
std::string running_program_path();

// The size of a regular file, nothing when it cannot be looked at.
std::optional<std::uint64_t> regular_file_size(const std::string& path);

// Whether a new file can be created in the folder of path (probed by
// creating and removing one), so that a replacement has a chance there.
bool can_write_beside(const std::string& path);

// The folder part of a path ("." for a bare name).
std::string folder_of(const std::string& path);
