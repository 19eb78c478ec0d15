// The --port arguments of the headless front ends: COM names or the paths
// of serial devices.
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

// A decimal number in low..high that is the whole text.
bool parse_int(const char* text, int low, int high, int& out);

// Devices given by path are published as ttyS links (COM numbers that no
// COM name of the run names) of one private device folder, put in front of
// QUELLPORT_DEVICES while this lives, so that every open of the tool, on
// any session's thread, finds exactly that device. The caller's device
// folders come back at the end. The folder (given_port_folder_prefix and
// the process number, in the temporary directory: TMPDIR or /tmp) goes
// when this ends, and when a signal ends the program first; the folders of
// programs killed outright (SIGKILL) go at the next run that makes one.
class DeviceFolder {
public:
    // program: the front end's name in messages ("quellport flash").
    explicit DeviceFolder(std::string program) : program_(std::move(program)) {}
    ~DeviceFolder();
    DeviceFolder(const DeviceFolder&) = delete;
    DeviceFolder& operator=(const DeviceFolder&) = delete;

    // The COM number of every port, in their order; empty (reason printed)
    // when one cannot be used. Called once, before any session starts.
    std::vector<int> coms_of(const std::vector<std::string>& ports);
    int com_of(const std::string& port);
    // The folder removed and the caller's device folders back, at once.
    void remove();

    // The signals whose default action ends the program, which remove the
    // folder first.
    static constexpr std::size_t signal_count = 21;

private:
    bool publish(const std::filesystem::path& device, int k, const std::string& port);
    bool make_folder(const std::string& port);
    void hook_ending_signals();
    void unhook_ending_signals();

    std::string program_;
    std::filesystem::path dir_;
    bool had_folders_ = false;
    std::string old_folders_;
    // The handlers this folder put in place, and those they stand in for.
    struct sigaction old_actions_[signal_count] {};
    bool hooked_[signal_count] = {};
};
