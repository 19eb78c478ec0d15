// The status-line and message-box texts of the update check.
#pragma once

#include "core/text.h"

namespace update_text {

// The check.
inline constexpr Text no_client{"检测更新失败1!", "Update check failed 1!"};
// "检测更新失败2!" as scripts know it, and behind it what is wrong with the
// configured server.
inline constexpr Text no_server_unset{
    "检测更新失败2! 未设置更新服务器：请在quellport.conf的[UPDATE]中设置host",
    "Update check failed 2! No update server is set: set host in [UPDATE] of quellport.conf"};
// The %s takes the configured host and stands once in each language, so both strings need the same
// single argument. The unset text takes none, as there is no value to quote.
inline constexpr Text no_server_invalid{
    "检测更新失败2! 更新服务器[%s]不是主机名：请在quellport.conf的[UPDATE]中改正host",
    "Update check failed 2! The update server [%s] is no host name: correct host in [UPDATE] of quellport.conf"};
// The closing digit tells the early failures apart in either language: 1 in no_client, 2 in both
// server texts, 3 here.
inline constexpr Text no_request{"检测更新失败3!", "Update check failed 3!"};
inline constexpr Text no_network{"新版本检查失败，可能暂无网络!", "The update check failed, the network may be down!"};
inline constexpr Text up_to_date{"暂无新版本!", "No new release!"};
inline constexpr Text newer_found{"检测到新版本, 请更新!", "A new release is available, please update!"};

// The download.
inline constexpr Text downloading{"存在新版本，正在下载...", "A new release exists, downloading..."};
// Takes one integer. The doubled %% leaves a single percent sign, so 40 reads as 40% in both
// languages, and the line break at the end is part of the text.
inline constexpr Text downloaded_percent{"新版本已下载%d%%......\r\n", "New release downloaded %d%%......\r\n"};
inline constexpr Text downloaded{"新版本下载完成，即将关闭更新!", "New release downloaded, closing to update!"};
inline constexpr Text busy{"另一次检测正在下载新版本，请稍候!", "Another check is downloading the new release, please wait!"};
// Speaks of no deletion, unlike cannot_write, because no file came into being that could be
// deleted.
inline constexpr Text cannot_create{
    "无法创建下载文件quellport.zip，未更新!",
    "Cannot create the download file quellport.zip, not updated!"};
inline constexpr Text cannot_write{
    "写入下载文件quellport.zip失败，已删除下载文件，未更新!",
    "Cannot write the download file quellport.zip; download deleted, not updated!"};
// The limit is spelled out in both strings, so a change to the size a download may have must be
// made here as well.
inline constexpr Text too_large{
    "新版本文件超过64MiB，已拒绝下载，未更新!",
    "The new release is larger than 64 MiB; download refused, not updated!"};
inline constexpr Text broken{
    "新版本下载中断，已删除下载文件，未更新!",
    "The download of the new release broke off; download deleted, not updated!"};
// Covers two cases, a download that crawls and one that runs out of time; one that is cut off has
// its own text in broken.
inline constexpr Text too_slow{
    "新版本下载过慢或超时，已删除下载文件，未更新!",
    "The download of the new release was too slow or took too long; download deleted, not updated!"};

// The verification.
inline constexpr Text no_key{
    "检测到新版本，但未设置更新公钥(quellport.conf的UPDATE节pubkey)，未更新!",
    "A new release exists, but no update key is set (pubkey in section UPDATE of quellport.conf); not updated!"};
// Like no_key it mentions no deleted download, while the texts from no_signature to not_newer all
// do.
inline constexpr Text bad_key{
    "检测到新版本，但更新公钥格式错误，未更新!",
    "A new release exists, but the update key is malformed; not updated!"};
inline constexpr Text no_signature{
    "新版本缺少签名文件，已删除下载文件，未更新!",
    "The new release has no signature file; download deleted, not updated!"};
// As in too_large, the limit is part of the wording and has to follow the real one.
inline constexpr Text signature_too_large{
    "新版本签名文件超过16KiB，已删除下载文件，未更新!",
    "The new release's signature file is larger than 16 KiB; download deleted, not updated!"};
inline constexpr Text bad_signature_file{
    "新版本签名文件格式错误，已删除下载文件，未更新!",
    "The new release's signature file is malformed; download deleted, not updated!"};
// Kept apart from bad_signature: here the signature was made with another key, there it fails to
// match the file's content.
inline constexpr Text other_key{
    "新版本不是用更新公钥签名的，已删除下载文件，未更新!",
    "The new release is not signed with the update key; download deleted, not updated!"};
inline constexpr Text bad_signature{
    "新版本签名校验失败(文件不完整或被篡改)，已删除下载文件，未更新!",
    "The new release's signature does not verify (file incomplete or tampered with); download deleted, not updated!"};
// Concerns the version note carried with the signature, not the content of the release file.
inline constexpr Text bad_trusted_comment{
    "新版本签名的版本说明被篡改，已删除下载文件，未更新!",
    "The version note of the new release's signature was tampered with; download deleted, not updated!"};
inline constexpr Text no_version{
    "新版本签名未注明版本号，已删除下载文件，未更新!",
    "The new release's signature names no version; download deleted, not updated!"};
// "Not newer" takes in the same version as well as an older one.
inline constexpr Text not_newer{
    "下载的版本不比当前版本新，已删除下载文件，未更新!",
    "The downloaded release is not newer than this one; download deleted, not updated!"};

// The replacement (status line of the tool, message boxes of the helper).
inline constexpr Text install_by_hand{
    "新版本下载完成，自动更新失败，请打开目录自行解压使用!",
    "New release downloaded, but the automatic update failed; please open the folder and install it yourself!"};
// The counterpart of install_by_hand: the replacement worked and only the start is left to the
// user.
inline constexpr Text restart_by_hand{"更新完成，请重新运行!", "Update done, please start the program again!"};

}  // namespace update_text
