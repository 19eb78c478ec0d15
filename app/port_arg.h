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
// the end.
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
    std::string program_;
    std::filesystem::path dir_;
    bool had_folders_ = false;
    std::string old_folders_;
};
