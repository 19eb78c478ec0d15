// The texts of the log view's menu, its find bar and its filter windows.
#pragma once

#include "core/text.h"

inline constexpr Text text_copy{"复制", "Copy"};
inline constexpr Text text_select_all{"全选", "Select All"};
inline constexpr Text text_find_menu{"查找...", "Find..."};
inline constexpr Text text_filter_menu{"过滤...", "Filter..."};
inline constexpr Text text_show_stamps{"显示时间戳", "Show timestamps"};
inline constexpr Text text_stamp_form{"时间戳格式", "Timestamp form"};
inline constexpr Text text_stamp_full{"日期和时间", "Date and time"};
inline constexpr Text text_stamp_clock{"仅时间", "Time only"};
inline constexpr Text text_stamp_delta{"距上一行的时间", "Time since the previous line"};

inline constexpr Text text_match_case{"区分大小写", "Match case"};
inline constexpr Text text_regex{"正则表达式", "Regular expression"};
inline constexpr Text text_previous{"上一个 (Shift+Enter)", "Previous (Shift+Enter)"};
inline constexpr Text text_next{"下一个 (Enter)", "Next (Enter)"};
inline constexpr Text text_close_bar{"关闭 (Esc)", "Close (Esc)"};
inline constexpr Text text_find{"查找", "Find"};
// RE2's own words, then what its syntax does not have (the usual reason a
// pattern from elsewhere fails).
inline constexpr Text text_pattern_problem{"正则表达式无效: %s (RE2语法，不支持反向引用和环视)",
                                           "Invalid regular expression: %s (RE2 syntax: no back-references, no look-around)"};

inline constexpr Text text_filter_title{"过滤", "Filter"};
inline constexpr Text text_filter_text{"过滤文本", "Filter text"};
inline constexpr Text text_clear{"清空", "Clear"};
inline constexpr Text text_characters_kept{"字符上限", "Characters kept"};
