#include "app/port_failure.h"

#include <cstdlib>

#include "core/message.h"
#include "serial/port_diagnosis.h"
#include "serial/port_names.h"

namespace {
constexpr char com_ranges[] = "COM1-100: ttyS, COM101-200: ttyUSB, COM201-300: ttyACM";

// A COM number that names no device at all: the ranges that do.
constexpr Text text_no_such_port{"串口设备不存在 (%s)", "no such port (%s)"};
// A COM name whose device is in none of the device folders: the device
// and the folders looked in.
constexpr Text text_no_device_in_folders{"串口设备不存在: %s (%s)", "no serial device %s in %s"};

std::string device_folders()
{
    const char* folders = std::getenv("QUELLPORT_DEVICES");
    return folders && *folders ? folders : "/dev";
}

Message failure_reason(int com, int error)
{
    if (com_device_name(com).empty()) return Message(text_no_such_port, com_ranges);
    const PortDiagnosis d = diagnose_com_port(com, error);
    if (d.trouble == PortTrouble::gone && d.entry.empty())
        return Message(text_no_device_in_folders, d.device, device_folders());
    return diagnosis_text(d);
}
}  // namespace

std::string port_failure_text(const std::string& port, int com, int error, Language language)
{
    return port + ": " + render(failure_reason(com, error), language);
}
