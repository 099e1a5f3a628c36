#pragma once
// The one-key choice prompt and the confirmation before a file is replaced.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorrin {

/// Returned by askChoice when no key can ever arrive (input at its end).
inline constexpr unsigned ANSWER_NONE = 0;

/// Shows "question? [choices]" at the cursor, waits for the key of one answer
/// (its first character, any letter case), blanks the prompt and returns the
/// answer's number from 1. Empty choices stand for "Yes/No".
unsigned askChoice(std::string_view question, std::string_view choices);

/// True when `path` may be written: it did not exist, or it was deleted (or
/// its deletion attempted) after "-Replace", Yes or Always; Always sets `bit`
/// in `*flags`. False when the user declined or no answer can arrive.
bool confirmOverwrite(const std::string& path, std::int32_t* flags, std::int32_t bit);

}  // namespace quorrin
