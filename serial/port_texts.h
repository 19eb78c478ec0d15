// What the status line says of a port that did not open
// (serial/port_diagnosis.h), which the headless commands and standard
// error say as well: the entry, the device, its group, the programs that
// hold it and the shell commands that help are arguments, shown as they are.
#pragma once

#include "core/text.h"

// Another program holds the port: without the holders when none can be
// seen; with what to do when the first one grabs USB serial adapters.
inline constexpr Text text_port_busy{"串口已被其他程序占用", "The port is held by another program"};
inline constexpr Text text_port_busy_by{"串口已被其他程序占用: %s", "The port is held by another program: %s"};
inline constexpr Text text_port_busy_by_modem_manager{
    "串口已被其他程序占用: %s，ModemManager（调制解调器管理程序）会抢占USB串口，停止它：%s",
    "The port is held by another program: %s; ModemManager (the modem manager) takes USB serial adapters; stop it: %s"};
inline constexpr Text text_port_busy_by_brltty{
    "串口已被其他程序占用: %s，brltty（盲文显示程序）会抢占USB串口，不用盲文显示器时卸载它：%s",
    "The port is held by another program: %s; brltty (for braille displays) takes USB serial adapters; unless you "
    "use a braille display, remove it: %s"};

// No permission: the device; its group, when it has one, and whether this
// program has that group already.
inline constexpr Text text_port_no_permission{"没有权限打开串口设备 %s", "No permission to open the port's device %s"};
inline constexpr Text text_port_group_shut_out{
    "没有权限打开串口设备 %s，用户组 %s 也没有读写权限",
    "No permission to open the port's device %s, the group %s has no read and write access either"};
inline constexpr Text text_port_join_group{
    "没有权限打开串口设备 %s，设备属于用户组 %s，加入该组：sudo adduser $USER %s，然后重新登录",
    "No permission to open the port's device %s, it belongs to the group %s; join it: sudo adduser $USER %s, then "
    "log in again"};

// No device: none in the device folders, or the entry (a link and where it
// led) without one behind it.
inline constexpr Text text_port_no_device{"串口设备不存在: %s", "The port's device does not exist: %s"};
inline constexpr Text text_port_vanished{"串口设备已消失: %s", "The port's device has vanished: %s"};
inline constexpr Text text_port_link_vanished{"串口设备已消失: %s -> %s", "The port's device has vanished: %s -> %s"};

// Any other reason: the device and the system's words for it; with a note
// when those words alone would mislead.
inline constexpr Text text_port_not_opened{"无法打开串口设备 %s: %s", "Cannot open the port's device %s: %s"};
inline constexpr Text text_port_not_opened_noted{"无法打开串口设备 %s: %s%s", "Cannot open the port's device %s: %s%s"};
inline constexpr Text text_port_note_controlling_terminal{
    "；/dev/tty 代表程序的控制终端，而本程序没有控制终端：请指定串口设备本身",
    "; /dev/tty stands for the controlling terminal of a program, and this one has none: name the serial device "
    "itself"};
inline constexpr Text text_port_note_not_a_terminal{"；它不是终端，所以不是串口", "; it is no terminal, so no serial port"};
