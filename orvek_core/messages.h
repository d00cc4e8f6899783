// The texts the orvek_core stand-in writes to standard error when a stage or main2 cannot
// do its work. Each is followed by a detail (a path or a name) and a line end.
#pragma once

namespace orvek_core {

inline constexpr const char kNerLoadFailed[] = "orvek_core: tagger resources could not be loaded from ";
inline constexpr const char kNerOutputMismatch[] = "orvek_core: tagger output does not match the sentence: ";
inline constexpr const char kClassifierLoadFailed[] = "orvek_core: classifier resources could not be loaded from ";
inline constexpr const char kClassifierSchemeFailed[] = "orvek_core: classifier resources could not be used: ";
inline constexpr const char kClassifierFailed[] = "orvek_core: the classifier gave no category for ";
inline constexpr const char kUnknownStage[] = "orvek_core: unknown stage in main2: ";
inline constexpr const char kSaveFailed[] = "orvek_core: cannot save the document to ";

}  // namespace orvek_core
