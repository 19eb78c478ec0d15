// The working folder of the window. The desktop menu starts programs in the
// home folder, where quellport.conf and logs/ do not belong; such a start,
// and a start from a shell in a folder that holds no quellport.conf, works in
// its own data folder instead. A folder that holds one is used as it is.
#pragma once

#include <string>

// $XDG_DATA_HOME/quellport, or ~/.local/share/quellport when XDG_DATA_HOME
// is unset or not an absolute path; empty when neither can be told.
std::string desktop_working_folder();
// Whether the window moves to desktop_working_folder(): for a desktop start,
// and for a start in a folder without a quellport.conf.
bool uses_desktop_working_folder(bool from_desktop);
// The key file an installed program ships: share/quellport/quellport.conf
// beside the program's bin/ folder.
std::string shipped_conf_path();
// Makes folder (and its parents) when missing, copies shipped_conf into it
// as quellport.conf unless one is there, and makes it the working directory.
// Empty on success, else what failed and why. A missing shipped file leaves
// the folder without a key file, as a fresh checkout without one would be.
std::string enter_working_folder(const std::string& folder, const std::string& shipped_conf);
