// The texts orvek_pybridge writes to standard error: the size messages of the list
// exports. A size message is the list's name, ".size() != arr_size in ", the export's own
// name and "()".
#pragma once

#define PYBRIDGE_SIZE_MESSAGE(list, exportName) list ".size() != arr_size in " exportName "()"

// Names of the working lists, as the size messages show them.
#define PYBRIDGE_LIST_WORD "vecWord"
#define PYBRIDGE_LIST_NE "vecNE"
#define PYBRIDGE_LIST_WSD "vecWSD"
#define PYBRIDGE_LIST_EXPLAIN "vecExplain"
#define PYBRIDGE_LIST_PARSE "parent_relate"
#define PYBRIDGE_LIST_TYPE "vecType"

namespace pybridge {

// GetMentionOfEntity checks the mention count before and the list length after the call.
inline constexpr const char kMentionCountMessage[] = "mentNum != arr_size in GetMentionOfEntity()";
inline constexpr const char kMentionListMessage[] = "entity.size() != arr_size in GetMentionOfEntity()";

}  // namespace pybridge
