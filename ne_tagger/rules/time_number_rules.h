// The classification behind the time step of the rule pass, shared with the training
// tools, which derive the gold date, time and number tags exactly as the tagger decides them.
#pragma once

#include <string_view>

namespace ne_tagger {

// The decade word (年代): a run of numbers followed by it is a date.
constexpr std::string_view kDecade = "\xC4\xEA\xB4\xFA";  // 年代

// What a run of time words is, word by word: None, Date, Time or Number.
enum class RunState { None, Date, Time, Number };

// The state of a run after one more word, from the date and time characters inside it
// (年 月 日 make a date, 时 点 a time, 分 alone a number). Time and Number runs stay so.
RunState nextState(RunState state, std::string_view word);

}  // namespace ne_tagger
