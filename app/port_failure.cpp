#include "app/port_failure.h"

#include <cstdlib>

#include "serial/port_diagnosis.h"
#include "serial/port_names.h"

namespace {
constexpr char com_ranges[] = "COM1-100: ttyS, COM101-200: ttyUSB, COM201-300: ttyACM";

std::string device_folders()
{
    const char* folders = std::getenv("QUELLPORT_DEVICES");
    return folders && *folders ? folders : "/dev";
}
}  // namespace

std::string port_failure_text(const std::string& port, int com, int error, Language language)
{
    const bool english = language == Language::en;
    if (com_device_name(com).empty())
        return english ? port + ": no such port (" + com_ranges + ")"
                       : port + ": " + "串口设备不存在" + " (" + com_ranges + ")";
    const PortDiagnosis d = diagnose_com_port(com, error);
    if (d.trouble == PortTrouble::gone && d.entry.empty())
        return english ? port + ": no serial device " + d.device + " in " + device_folders()
                       : port + ": " + render(diagnosis_text(d), language) + " (" + device_folders() + ")";
    return english ? port + " " + explain_in_english(d) : port + ": " + render(diagnosis_text(d), language);
}
