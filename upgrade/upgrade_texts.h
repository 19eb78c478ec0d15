// The status-line and message-box texts of the firmware download, in one
// place: upgrade/download_texts.cpp shows them for the download's events.
#pragma once

// Synchronisation, MAC, erase.
inline constexpr char text_waiting[] = "等待模块进入升级模式......";
inline constexpr char text_sync_hint[] = "串口同步超时，请手动复位模块";
// The bootloader answered: this, then ", MAC: " and the address.
inline constexpr char text_sync_done[] = "串口同步成功";
inline constexpr char text_use_fls[] = "请使用.fls格式的固件文件";
inline constexpr char text_erasing_2m[] = "正在擦除2M flash...";
inline constexpr char text_erasing_secboot[] = "正在擦除secboot";
inline constexpr char text_erasing_flash[] = "正在擦除flash...";
inline constexpr char text_sending[] = "发送固件中......";
// After each acknowledged block: the share of the image sent, in percent.
inline constexpr char text_progress[] = "固件已发送%d%%......";

// Transfer outcome.
inline constexpr char text_stopped[] = "固件升级已停止!";
inline constexpr char text_too_many_naks[] = "尝试多次，固件发送失败!";
// A reply byte other than ACK or NAK, in lower-case hex.
inline constexpr char text_unknown_reply[] = "未知的协议[%x]，固件发送失败，可复位模块重试!";
// The same for a letter whose meaning the bootloader documents; the meaning
// comes last, so that the text and its hex digits stay as they are.
inline constexpr char text_unknown_reply_meaning[] = "未知的协议[%x]，固件发送失败，可复位模块重试!（%s）";
inline constexpr char text_done[] = "固件升级成功!";
inline constexpr char text_done_reset_by_hand[] = "固件升级成功，需手动复位模块!";
// After the success text: the module still prompts and the tool cannot reset it.
inline constexpr char text_left_in_bootloader[] = "固件已写入，模块仍在升级模式，请复位模块";

// The window's question for a file without a W600/W800 image header.
inline constexpr char text_send_unknown_image[] = "不是W600/W800固件，仍要发送吗？";

// Bounded waits and a vanished adapter.
inline constexpr char text_mac_silent[] = "读取MAC地址超时，可复位模块重试!";
inline constexpr char text_block_silent[] = "模块无应答，固件发送失败，可复位模块重试!";
inline constexpr char text_eot_refused[] = "模块未确认结束，固件发送失败，可复位模块重试!";
inline constexpr char text_port_lost[] = "串口读写失败，可能串口已断开!";

// Message boxes.
inline constexpr char box_reset_failed[] = "复位模块失败！";
inline constexpr char box_erase_image_failed[] = "擦除IMAGE区域失败！";
inline constexpr char box_erase_secboot_failed[] = "擦除SECBOOT区域失败！";
inline constexpr char box_port_open_failed[] = "串口打开失败！";
