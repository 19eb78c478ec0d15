// The status-line and message-box texts of the update check.
#pragma once

namespace update_text {

// The check.
inline constexpr char no_client[] = "检测更新失败1!";
// "检测更新失败2!" as scripts know it, and behind it what is wrong with the
// configured server.
inline constexpr char no_server_unset[] = "检测更新失败2! 未设置更新服务器：请在quellport.conf的[UPDATE]中设置host";
inline constexpr char no_server_invalid[] = "检测更新失败2! 更新服务器[%s]不是主机名：请在quellport.conf的[UPDATE]中改正host";
inline constexpr char no_request[] = "检测更新失败3!";
inline constexpr char no_network[] = "新版本检查失败，可能暂无网络!";
inline constexpr char up_to_date[] = "暂无新版本!";
inline constexpr char newer_found[] = "检测到新版本, 请更新!";

// The download.
inline constexpr char downloading[] = "存在新版本，正在下载...";
inline constexpr char percent_format[] = "新版本已下载%lu%%......\r\n";
inline constexpr char downloaded[] = "新版本下载完成，即将关闭更新!";
inline constexpr char busy[] = "另一次检测正在下载新版本，请稍候!";
inline constexpr char cannot_create[] = "无法创建下载文件quellport.zip，未更新!";
inline constexpr char cannot_write[] = "写入下载文件quellport.zip失败，已删除下载文件，未更新!";
inline constexpr char too_large[] = "新版本文件超过64MiB，已拒绝下载，未更新!";
inline constexpr char broken[] = "新版本下载中断，已删除下载文件，未更新!";
inline constexpr char too_slow[] = "新版本下载过慢或超时，已删除下载文件，未更新!";

// The verification.
inline constexpr char no_key[] = "检测到新版本，但未设置更新公钥(quellport.conf的UPDATE节pubkey)，未更新!";
inline constexpr char bad_key[] = "检测到新版本，但更新公钥格式错误，未更新!";
inline constexpr char no_signature[] = "新版本缺少签名文件，已删除下载文件，未更新!";
inline constexpr char signature_too_large[] = "新版本签名文件超过16KiB，已删除下载文件，未更新!";
inline constexpr char bad_signature_file[] = "新版本签名文件格式错误，已删除下载文件，未更新!";
inline constexpr char other_key[] = "新版本不是用更新公钥签名的，已删除下载文件，未更新!";
inline constexpr char bad_signature[] = "新版本签名校验失败(文件不完整或被篡改)，已删除下载文件，未更新!";
inline constexpr char bad_trusted_comment[] = "新版本签名的版本说明被篡改，已删除下载文件，未更新!";
inline constexpr char no_version[] = "新版本签名未注明版本号，已删除下载文件，未更新!";
inline constexpr char not_newer[] = "下载的版本不比当前版本新，已删除下载文件，未更新!";

// The replacement (status line of the tool, message boxes of the helper).
inline constexpr char install_by_hand[] = "新版本下载完成，自动更新失败，请打开目录自行解压使用!";
inline constexpr char restart_by_hand[] = "更新完成，请重新运行!";

}  // namespace update_text
