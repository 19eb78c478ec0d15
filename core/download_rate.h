// The rate the firmware download raises the bootloader's line to unless the
// user names another: the highest the bootloader has a rate packet for.
#pragma once

inline constexpr int default_download_rate = 2000000;
