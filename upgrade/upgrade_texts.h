// The status-line and message-box texts of the firmware download, in one
// place: upgrade/download_texts.cpp shows them for the download's events.
#pragma once

#include "core/text.h"

// Synchronisation, MAC, erase.
inline constexpr Text text_waiting{"等待模块进入升级模式......", "Waiting for the module's bootloader......"};
inline constexpr Text text_sync_hint{"串口同步超时，请手动复位模块",
                                     "No bootloader answer in time, please reset the module by hand"};
// The bootloader answered, and its module's MAC address, byte by byte.
inline constexpr Text text_sync_done{"串口同步成功, MAC: %02X-%02X-%02X-%02X-%02X-%02X",
                                     "Synchronised with the bootloader, MAC: %02X-%02X-%02X-%02X-%02X-%02X"};
inline constexpr Text text_use_fls{"请使用.fls格式的固件文件", "Please use an .fls firmware image"};
inline constexpr Text text_erasing_2m{"正在擦除2M flash...", "Erasing the 2M flash..."};
inline constexpr Text text_erasing_secboot{"正在擦除secboot", "Erasing secboot"};
inline constexpr Text text_erasing_flash{"正在擦除flash...", "Erasing flash..."};
inline constexpr Text text_sending{"发送固件中......", "Sending firmware......"};
// After each acknowledged block: the share of the image sent, in percent.
inline constexpr Text text_progress{"固件已发送%d%%......", "Firmware sent %d%%......"};

// Transfer outcome.
inline constexpr Text text_stopped{"固件升级已停止!", "Firmware download stopped!"};
inline constexpr Text text_too_many_naks{"尝试多次，固件发送失败!", "Firmware sending failed after several tries!"};
// A reply byte other than ACK or NAK, in lower-case hex.
inline constexpr Text text_unknown_reply{"未知的协议[%x]，固件发送失败，可复位模块重试!",
                                         "Unknown protocol [%x], firmware sending failed, reset the module and retry!"};
// The same for a letter whose meaning the bootloader documents; the meaning
// comes last, so that the text and its hex digits stay as they are.
inline constexpr Text text_unknown_reply_meaning{
    "未知的协议[%x]，固件发送失败，可复位模块重试!（%s）",
    "Unknown protocol [%x], firmware sending failed, reset the module and retry! (%s)"};
inline constexpr Text text_done{"固件升级成功!", "Firmware download done!"};
inline constexpr Text text_done_reset_by_hand{"固件升级成功，需手动复位模块!",
                                              "Firmware download done, reset the module by hand!"};
// After the success text: the module still prompts and the tool cannot reset it.
inline constexpr Text text_left_in_bootloader{"固件已写入，模块仍在升级模式，请复位模块",
                                              "Image written; the module is still in download mode, reset it"};

// The window's question for a file without a W600/W800 image header.
inline constexpr Text text_send_unknown_image{"不是W600/W800固件，仍要发送吗？", "Not a W600/W800 image. Send it anyway?"};

// Bounded waits and a vanished adapter.
inline constexpr Text text_mac_silent{"读取MAC地址超时，可复位模块重试!",
                                      "Reading the MAC address timed out, reset the module and retry!"};
inline constexpr Text text_block_silent{
    "模块无应答，固件发送失败，可复位模块重试!",
    "The module does not answer, firmware sending failed, reset the module and retry!"};
inline constexpr Text text_eot_refused{
    "模块未确认结束，固件发送失败，可复位模块重试!",
    "The module did not confirm the end, firmware sending failed, reset the module and retry!"};
inline constexpr Text text_port_lost{"串口读写失败，可能串口已断开!", "Port read/write failed, the port may be unplugged!"};

// Message boxes.
inline constexpr Text box_reset_failed{"复位模块失败！", "Cannot reset the module!"};
inline constexpr Text box_erase_image_failed{"擦除IMAGE区域失败！", "Erasing the image area failed!"};
inline constexpr Text box_erase_secboot_failed{"擦除SECBOOT区域失败！", "Erasing the secboot area failed!"};
inline constexpr Text box_port_open_failed{"串口打开失败！", "Cannot open the port!"};
