// What every headless command ("quellport at", "conf", "flash") says when
// its port does not open, and the exit statuses they share.
#pragma once

#include <string>

#include "app/language.h"

inline constexpr int exit_ok = 0;
inline constexpr int exit_module_failed = 1;  // the module (or the run) failed
// Wrong arguments, and a port that does not exist or cannot be opened:
// nothing was sent to a module.
inline constexpr int exit_usage = 2;

// The words for port (as the user named it, COM number com) whose open
// failed with errno error, to follow "quellport <command>: ": the port's
// diagnosis (serial/port_diagnosis.h) in the language, "COM2: The port is
// held by another program: minicom (PID 4711)" or "COM2: 串口已被其他程序
// 占用: minicom (PID 4711)". The exit status for it is exit_usage.
std::string port_failure_text(const std::string& port, int com, int error, Language language);
