#pragma once
// The hidden temporary a page is written under where it cannot be made
// unnamed: ".<bare>.<pid>-<serial>.tmp" beside the page, or the short stem
// ".quorrin" for a name too long to take the tag. One reading of that
// grammar for both backends, in either width of character.

#include <string_view>

namespace quorrin {

/// True when `text` is a decimal number without a leading zero, as the
/// temporary's name spells its numbers (at most 19 digits); `value` gets it.
template <typename Char>
bool parseTemporaryNumber(std::basic_string_view<Char> text, unsigned long long& value) {
  if (text.empty() || text.size() > 19 || text.front() == Char('0')) return false;
  value = 0;
  for (const Char c : text) {
    if (c < Char('0') || c > Char('9')) return false;
    value = value * 10 + static_cast<unsigned>(c - Char('0'));
  }
  return true;
}

/// The process id in `name` when it is a hidden temporary of the page whose
/// bare name is `bare`; `longBare` tells whether that name is too long for
/// the tag, so that its temporaries take the short stem. 0 when `name` is
/// no such temporary; the caller checks the id against its system's range.
template <typename Char>
unsigned long long temporaryOwner(std::basic_string_view<Char> name, std::basic_string_view<Char> bare,
                                  bool longBare) {
  constexpr Char TAIL[] = {Char('.'), Char('t'), Char('m'), Char('p')};
  constexpr Char SHORT_STEM[] = {Char('.'), Char('q'), Char('u'), Char('o'), Char('r'), Char('r'), Char('i'), Char('n')};
  const std::basic_string_view<Char> tail(TAIL, 4);
  if (name.size() <= tail.size() || name.substr(name.size() - tail.size()) != tail) return 0;
  name.remove_suffix(tail.size());
  const std::size_t dash = name.rfind(Char('-'));
  if (dash == std::basic_string_view<Char>::npos) return 0;
  unsigned long long serial = 0;
  unsigned long long pid = 0;
  if (!parseTemporaryNumber(name.substr(dash + 1), serial)) return 0;
  name = name.substr(0, dash);
  const std::size_t dot = name.rfind(Char('.'));
  if (dot == std::basic_string_view<Char>::npos || !parseTemporaryNumber(name.substr(dot + 1), pid)) return 0;
  const std::basic_string_view<Char> stem = name.substr(0, dot);
  const bool ownStem = stem.size() == bare.size() + 1 && stem.front() == Char('.') && stem.substr(1) == bare;
  // A name too long for a tag beside it was written under the short stem.
  const bool shortStem = stem == std::basic_string_view<Char>(SHORT_STEM, 8) && longBare;
  return ownStem || shortStem ? pid : 0;
}

}  // namespace quorrin
