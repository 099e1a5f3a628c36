// Program entry on Windows. The system hands the arguments over in UTF-16;
// they go on in UTF-8 (a lone surrogate in its three-byte form), so the
// program sees the same words as on every other system, whatever the code
// page.

#include <new>
#include <string>
#include <vector>

#include "app/program.h"
#include "text/utf16.h"

extern "C" int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  std::vector<char*> pointers;
  try {
    words.resize(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    for (std::size_t i = 0; i < words.size(); ++i) quorrin::appendUtf8(std::wstring_view(argv[i]), words[i]);
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return quorrin::programEntry(static_cast<int>(words.size()), pointers.data());
}
