// The texts of the result tabs and lists, as the user sees them (UTF-8).
#pragma once

#include <array>

namespace zen::results::text {

inline constexpr std::array<const char*, 7> kColumnCaptions = {"ﾃｷｽﾄ", "ﾌｧｲﾙ", "ｻｲｽﾞ", "更新", "順序", "行", "ﾌﾙﾊﾟｽ"};
inline constexpr std::array<int, 7> kColumnWidths = {400, 120, 50, 50, 50, 50, 50};

inline constexpr const char* kFirstTab = "検索結果";
inline constexpr const char* kFirstListHint = "ﾌｧｲﾙのリストが表示されます";
inline constexpr const char* kNewTab = "1";

}  // namespace zen::results::text
