// The check for a newer build of the tool: an HTTP/1.0 GET of the release
// package from the update host; a package whose size differs from the
// program file counts as newer. A silent check (the first one, at start-up)
// only announces it; a check from the button downloads it to quellport.zip
// in the working directory, verifies its signature and release, and hands
// it to the replacement, which ends the tool.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "core/window_ops.h"
#include "update/http_get.h"

// What one check works with; update_setup_from_conf gives the program's.
struct UpdateSetup {
    std::string host;           // host name with an optional :port; empty: not configured
    std::string pubkey;         // base64 line of a minisign public key; empty: nothing is installed
    std::string program_file;   // compared by size, replaced by a newer build
    std::string download_file;  // where the package is downloaded
    HttpLimits limits;
    bool silent = false;
};

// The package path asked of the update host; its signature is the same path
// with ".minisig" appended.
inline constexpr char package_path[] = "/test/wm/quellport.zip";

// Host and key from section "UPDATE" of quellport.conf in the working
// directory, the running program as the program file, quellport.zip.
UpdateSetup update_setup_from_conf(bool silent);

// A download that passed every check, still locked against another check.
struct VerifiedPackage {
    std::string path;    // absolute path of the download file
    std::string digest;  // package_digest of its bytes
};
using InstallPackage = std::function<void(Window&, const UpdateSetup&, const VerifiedPackage&)>;

// One check, reported on the status line; install gets a verified package
// (the download file is kept when install returns).
void run_update_check(Window& window, const UpdateSetup& setup, const InstallPackage& install);

// Starts the replacement helper and ends the tool with status 1; when the
// program's folder cannot be written or the helper cannot start, the status
// line says so and the verified package stays for the user.
void install_package(Window& window, const UpdateSetup& setup, const VerifiedPackage& package);

// Body of an update thread: one check, silent while first is set, which
// is cleared when the check ends, whichever way it ends. The checks of one
// window share their first (app/update_checks.h): the window's first check,
// which it starts at set-up, and a press of "检测更新" before that one has
// ended are silent.
void update_thread(Window& window, std::atomic<int>& first);
