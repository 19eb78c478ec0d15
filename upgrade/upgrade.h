// The one-click firmware download, run on the monitor thread: hands the COM
// port from the terminal driver to the bootloader driver, resets the module
// into its ROM bootloader, synchronises, reads the MAC, erases where
// needed, raises the rate, sends strFilename with XMODEM-1K, and gives the
// port back to the terminal driver (comfd, at com_bdrate 8N1; -1 and the
// message box "串口打开失败！" if it cannot be reopened).
#pragma once

#include "core/window_ops.h"
#include "upgrade/firmware_image.h"

void entry_xmodem_upgrade(Window& window);

// The same, with its outcome: 0 when the image was sent and the terminal
// port is back; non-zero otherwise (the reason is on the status line or in
// a message box).
int run_upgrade(Window& window);
// The same with the image already checked and read from path (the path
// tells an .fls image): what "quellport flash" calls after its own check.
int run_upgrade(Window& window, const char* path, const FirmwareImage& firmware);
