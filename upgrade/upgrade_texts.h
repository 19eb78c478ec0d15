// The status-line and message-box texts of the firmware download, in one
// place: upgrade/download_texts.cpp shows them for the download's events.
#pragma once

#include "core/text.h"

// Synchronisation, MAC, erase.
inline constexpr Text text_waiting{"等待模块进入升级模式......", "Waiting for the module's bootloader......"};
inline constexpr Text text_sync_hint{"串口同步超时，请手动复位模块",
                                     "No bootloader answer in time, please reset the module by hand"};
// The same when the module's own words name another reset option than the
// one chosen: one of the three advices below fills it.
inline constexpr Text text_sync_hint_advice{"串口同步超时：%s", "No bootloader answer in time: %s"};
inline constexpr Text advice_rtthread{"模块运行RT-Thread，请勾选“RT-Thread”复位",
                                      "the module runs RT-Thread, tick \"RT-Thread\""};
inline constexpr Text advice_esp{"模块的AT应答像ESP固件，请勾选“ESP”复位",
                                 "the module answers AT as ESP firmware does, tick \"ESP\""};
inline constexpr Text advice_at{"模块的AT应答是W60x固件，请取消“ESP”“RT-Thread”“RTS”复位",
                                "the module answers AT as W60x firmware does, untick \"ESP\", \"RT-Thread\" and \"RTS\""};
inline constexpr Text text_mac_unreadable{"模块的MAC应答不是十六进制地址，可复位模块重试!",
                                          "The MAC reply holds no hex address, reset the module and retry!"};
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
// The EOT is acknowledged; the module is yet to be seen starting.
inline constexpr Text text_written_checking{"固件已写入，正在确认模块启动......",
                                            "Image written, checking that the module starts......"};
// Once the module was seen running its new firmware.
inline constexpr Text text_done{"固件升级成功!", "Firmware download done!"};
inline constexpr Text text_done_reset_by_hand{"固件升级成功，需手动复位模块!",
                                              "Firmware download done, reset the module by hand!"};
// After the success text: the module still prompts and the tool cannot reset it.
inline constexpr Text text_left_in_bootloader{"固件已写入，模块仍在升级模式，请复位模块",
                                              "Image written; the module is still in download mode, reset it"};
// Written, and after the listen and an "AT" neither prompts nor a sign of the application.
inline constexpr Text text_written_not_seen{"写入完成，未见模块启动", "Written; the module was not seen starting"};
// A download that ended unwritten leaves the module in its bootloader,
// and the tool cannot reset it; alone, or after the ending's own text.
inline constexpr Text text_still_in_bootloader{"模块仍在升级模式，请复位模块",
                                               "The module is still in download mode, reset it"};
inline constexpr Text text_chip_mismatch_in_bootloader{"固件是%s的，模块是%s（模块仍在升级模式，请复位模块）",
                                                       "The image is for the %s, the module is a %s (the module is still in download mode, reset it)"};
inline constexpr Text text_unknown_reply_in_bootloader{
    "未知的协议[%x]，固件发送失败，可复位模块重试!（模块仍在升级模式，请复位模块）",
    "Unknown protocol [%x], firmware sending failed, reset the module and retry! (the module is still in download mode, reset it)"};
inline constexpr Text text_unknown_reply_meaning_in_bootloader{
    "未知的协议[%x]，固件发送失败，可复位模块重试!（%s）（模块仍在升级模式，请复位模块）",
    "Unknown protocol [%x], firmware sending failed, reset the module and retry! (%s) (the module is still in download mode, reset it)"};
inline constexpr Text text_ending_in_bootloader{"%s（模块仍在升级模式，请复位模块）",
                                                "%s (the module is still in download mode, reset it)"};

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
