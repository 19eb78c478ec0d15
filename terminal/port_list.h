// The port controls of the top bar: the list of COM ports and the open that
// remembers the port and says why it failed.
#pragma once

#include "core/window_ops.h"
#include "terminal/console_session.h"

// Empties the port list and adds one "COM%d" entry per serial device; the
// entry's tool tip names the device. Selects the port opened last (key
// "last" of section "PORT" in quellport.conf) when it is listed, else the
// first USB adapter (ttyUSB, ttyACM) in the list, else the first entry.
// When no device folder can be read the list keeps its entries.
void fill_comlist(Window& window);
// The terminal port's open sequence at rate, with DTR and RTS cleared when
// asked ("RTS" was ticked): the descriptor or -1. A port that opens is remembered
// as the last one in quellport.conf, if the file has that key (the tool never
// adds keys). A port that does not open leaves its message box to the
// caller; the status line says why (no permission and how to get it, the
// program that holds it, the device gone: serial/port_diagnosis.h) and
// standard error says it in English.
int open_terminal_sequence(Window& window, int comnum, bool clear_dtr_rts, int rate);
// After a download: the session's terminal port set up again on the
// descriptor the download handed back (a fresh open of its port for -1) and
// stored in its link; false, the link not open and the message box
// "串口打开失败！", when it cannot be (the adapter was unplugged meanwhile).
bool resume_after_download(Window& window, ConsoleSession& session, int handed);
