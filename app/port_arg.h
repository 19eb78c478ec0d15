// The --port argument of the headless front ends: a COM name or the path of
// a serial device.
#pragma once

#include <filesystem>
#include <string>

// A decimal number in low..high that is the whole text.
bool parse_int(const char* text, int low, int high, int& out);

// A device given by path is published as COM1 of a private device folder
// (named by QUELLPORT_DEVICES while this lives), so that every open of the
// tool finds exactly that device. The caller's device folders come back at
// the end. The folder (given_port_folder_prefix and the process number, in
// the temporary directory: TMPDIR or /tmp) goes when this ends, and when a
// signal ends the program first; the folders of programs killed outright
// (SIGKILL) go at the next com_of of any run.
class DeviceFolder {
public:
    // program: the front end's name in messages ("quellport flash").
    explicit DeviceFolder(std::string program) : program_(std::move(program)) {}
    ~DeviceFolder();
    DeviceFolder(const DeviceFolder&) = delete;
    DeviceFolder& operator=(const DeviceFolder&) = delete;

    // The COM number of the port, 0 (reason printed) if it cannot be used.
    int com_of(const std::string& port);

private:
    // Makes the folder from the mkdtemp template templ with the link to device.
    int publish(std::string templ, const std::filesystem::path& device, const std::string& port);

    std::string program_;
    std::filesystem::path dir_;
    bool had_folders_ = false;
    std::string old_folders_;
};
