#pragma once
// The one-key choice prompt.

#include <string>
#include <string_view>

namespace quorrin {

/// Returned by askChoice when no key can ever arrive (input at its end).
inline constexpr unsigned ANSWER_NONE = 0;

/// Shows "question? [choices]" at the cursor, waits for the key of one answer
/// (its first character, any letter case), blanks the prompt and returns the
/// answer's number from 1. Empty choices stand for "Yes/No".
unsigned askChoice(std::string_view question, std::string_view choices);

}  // namespace quorrin
