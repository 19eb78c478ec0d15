// The console's status-line and message-box texts, in one place: the
// monitor, the port list, the log and the command line make their
// Messages from these entries.
#pragma once

#include "core/text.h"

// The port opens and closes.
inline constexpr Text text_port_opened{"已打开串口！", "Port opened!"};
inline constexpr Text text_port_closed{"串口已关闭！", "Port closed!"};
inline constexpr Text box_no_port_chosen{"串口选择不正确！", "No valid port chosen!"};
// The status line says why (serial/port_texts.h).
inline constexpr Text box_open_failed{"串口打开失败！", "Cannot open the port!"};

// The adapter goes away and comes back.
inline constexpr Text text_read_failed{"读取串口发生错误，可能串口已关闭！",
                                       "Reading the port failed, the port may be closed!"};
inline constexpr Text text_waiting_for_port{"串口已断开，等待重新连接...",
                                            "Port disconnected, waiting for it to come back..."};
inline constexpr Text text_reconnected{"串口已重新连接!", "Port reconnected!"};

// The log file.
inline constexpr Text text_log_create_failed{"创建日志文件失败!", "Cannot create the log file!"};
inline constexpr Text text_log_held{"日志文件正被其他程序写入，未保存日志!",
                                    "Another program is writing the log file, no log is saved!"};
inline constexpr Text text_log_not_kept{"无法保留较早的日志，本次日志追加在原日志之后!",
                                        "Cannot keep the earlier log aside, this log is appended to it!"};
inline constexpr Text text_log_write_failed{"写入日志文件失败，已停止保存日志!",
                                            "Writing the log file failed, logging stopped!"};
inline constexpr Text text_log_needs_port{"打开日志前需先绑定串口！", "Choose a port before opening its log!"};

// The file browser's opener (xdg-open) that failed: the system's reason, a
// signal number, an exit code or the path handed to it.
inline constexpr Text text_opener_missing{"打开失败：找不到xdg-open，请安装xdg-utils",
                                          "Open failed: xdg-open not found, please install xdg-utils"};
inline constexpr Text text_opener_not_started{"打开失败：无法启动xdg-open（%s）", "Open failed: cannot start xdg-open (%s)"};
inline constexpr Text text_opener_signalled{"打开失败：xdg-open被信号%d终止", "Open failed: xdg-open ended by signal %d."};
inline constexpr Text text_opener_no_file{"打开失败：文件不存在：%s", "Open failed: no such file: %s"};
inline constexpr Text text_opener_no_program{"打开失败：没有可用的文件管理器或程序",
                                             "Open failed: no file manager or program available"};
inline constexpr Text text_opener_program_failed{"打开失败：文件管理器或程序未能打开：%s",
                                                 "Open failed: the file manager or program could not open: %s"};
inline constexpr Text text_opener_exit_code{"打开失败：xdg-open退出码%d", "Open failed: xdg-open exit code %d"};

// The special commands of the command line. A rate is shown as the
// unsigned number it makes: "-1" gives 4294967295.
inline constexpr Text text_console_rate_set{"重设串口默认波特率为%d!", "Console rate set to %d!"};
inline constexpr Text text_download_rate_set{"重设下载串口默认波特率为%d!", "Download rate set to %d!"};
inline constexpr Text text_code_page_utf8{"重设串口显示编码为utf-8!", "View encoding set to utf-8!"};
inline constexpr Text text_code_page_gb2312{"重设串口显示编码为gb2312!", "View encoding set to gb2312!"};
inline constexpr Text text_code_page_failed{"重设串口显示编码失败!", "Cannot set the view encoding!"};

// The command line's backward search (Ctrl+R) and what the user typed.
inline constexpr Text text_history_search{"历史搜索：%s（Ctrl+R 更早的，Enter 取用，Esc 取消）",
                                          "History search: %s (Ctrl+R: older, Enter: take, Esc: cancel)"};
inline constexpr Text text_history_no_match{"历史搜索：%s（无匹配）", "History search: %s (no match)"};
