#pragma once
// A run's file names held compactly: every name's bytes in one arena, and
// for each name only where its bytes start and how many there are (8 bytes),
// not a string of its own. A million names of 15 bytes take 23 MB here
// against 32 MB as strings, and nothing of them lies in the heap between the
// page's buffers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace quorrin {

class NameList {
 public:
  /// The names in order, as views into the list: valid until it changes.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    std::string_view operator*() const { return (*list_)[at_]; }
    std::string_view operator[](difference_type n) const { return (*list_)[at_ + static_cast<std::size_t>(n)]; }
    const_iterator& operator++() { ++at_; return *this; }
    const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
    const_iterator& operator--() { --at_; return *this; }
    const_iterator operator--(int) { const_iterator was = *this; --at_; return was; }
    const_iterator& operator+=(difference_type n) { at_ += static_cast<std::size_t>(n); return *this; }
    const_iterator& operator-=(difference_type n) { at_ -= static_cast<std::size_t>(n); return *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.at_ != b.at_; }
    friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.at_ < b.at_; }
    friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.at_ > b.at_; }
    friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.at_ <= b.at_; }
    friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.at_ >= b.at_; }

   private:
    friend class NameList;
    const_iterator(const NameList* list, std::size_t at) : list_(list), at_(at) {}
    const NameList* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = std::size_t;

  NameList() = default;
  NameList(std::initializer_list<std::string_view> names) { append(names.begin(), names.end()); }
  /// The names of `names`, for callers that hold strings.
  NameList(const std::vector<std::string>& names) { append(names.begin(), names.end()); }  // NOLINT: a plain copy

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(bytes_.data() + entries_[i].offset, entries_[i].size);
  }
  std::string_view front() const { return (*this)[0]; }
  std::string_view back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  /// Room for `names` more names of `bytes` more bytes in all, so that
  /// adding them moves nothing.
  void reserve(std::size_t names, std::size_t bytes) {
    entries_.reserve(entries_.size() + names);
    bytes_.reserve(bytes_.size() + bytes);
  }
  /// Adds `name` at the end. Throws std::bad_alloc when memory runs out, and
  /// past 4 GiB of names, which no entry can point into.
  void push_back(std::string_view name) {
    if (bytes_.size() > UINT32_MAX || name.size() > UINT32_MAX - bytes_.size()) throw std::bad_alloc();
    // Room before the bytes, so that a failure leaves the list as it was;
    // grown by half again, not by one, or adding n names would take n².
    if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() + entries_.size() / 2 + 16);
    const Entry entry{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(name.size())};
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    entries_.push_back(entry);
    if (name.size() > longest_) longest_ = name.size();
  }
  void clear() {
    entries_.clear();
    bytes_.clear();
    longest_ = 0;
    fileBytes_ = UNKNOWN_BYTES;
  }
  /// Keeps the names that `keep` takes, in their order; the bytes of the
  /// others stay unused in the arena rather than being moved.
  template <class Keep>
  void keepIf(Keep&& keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (keep((*this)[i])) entries_[kept++] = entries_[i];
    entries_.resize(kept);
  }
  /// Puts the names in the order `order` gives: its i-th element is the
  /// place now of the name that goes to i. `order` is a permutation.
  void reorder(const std::vector<std::uint32_t>& order) {
    std::vector<Entry> moved(entries_.size());
    for (std::size_t i = 0; i < moved.size(); ++i) moved[i] = entries_[order[i]];
    entries_.swap(moved);
  }
  /// The lengths of the files named, added up, as the listing saw them:
  /// UNKNOWN_BYTES where nothing looked (names of a list, or of strings).
  /// Names taken out later leave it as it was: it never undercounts.
  static constexpr std::uint64_t UNKNOWN_BYTES = UINT64_MAX;
  std::uint64_t fileBytes() const { return fileBytes_; }
  void setFileBytes(std::uint64_t bytes) { fileBytes_ = bytes; }

  /// The names as strings of their own, for callers that want a copy.
  std::vector<std::string> strings() const { return std::vector<std::string>(begin(), end()); }
  /// No name is longer than this (it may be longer than all that are left).
  std::size_t longest() const { return longest_; }
  /// The bytes of all names, unused ones included.
  std::size_t arenaBytes() const { return bytes_.size(); }

  friend bool operator==(const NameList& a, const NameList& b) { return sameNames(a, b); }
  friend bool operator==(const NameList& a, const std::vector<std::string>& b) { return sameNames(a, b); }
  friend bool operator==(const std::vector<std::string>& a, const NameList& b) { return sameNames(b, a); }
  friend bool operator!=(const NameList& a, const NameList& b) { return !sameNames(a, b); }
  friend bool operator!=(const NameList& a, const std::vector<std::string>& b) { return !sameNames(a, b); }

 private:
  struct Entry {
    std::uint32_t offset;
    std::uint32_t size;
  };

  template <class Iterator>
  void append(Iterator first, Iterator last) {
    std::size_t bytes = 0;
    for (Iterator i = first; i != last; ++i) bytes += std::string_view(*i).size();
    reserve(static_cast<std::size_t>(std::distance(first, last)), bytes);
    for (; first != last; ++first) push_back(*first);
  }

  template <class Names>
  static bool sameNames(const NameList& a, const Names& b) {
    if (a.size() != b.size()) return false;
    std::size_t i = 0;
    for (const auto& name : b)
      if (a[i++] != std::string_view(name)) return false;
    return true;
  }

  std::vector<char> bytes_;
  std::vector<Entry> entries_;
  std::size_t longest_ = 0;
  std::uint64_t fileBytes_ = UNKNOWN_BYTES;
};

/// Names, each once: their bytes in a NameList, found by an open table of
/// their places in it. 16 bytes a name besides its own, where a set of
/// strings takes about a hundred.
class NameSet {
 public:
  /// False when `name` was inserted before.
  bool insert(std::string_view name) {
    if ((names_.size() + 1) * 2 > slots_.size()) grow(slots_.empty() ? 64 : slots_.size() * 2);
    std::size_t at = slotOf(name, slots_);
    if (slots_[at] != EMPTY) return false;
    if (names_.size() >= EMPTY) throw std::bad_alloc();
    slots_[at] = static_cast<std::uint32_t>(names_.size());
    names_.push_back(name);
    return true;
  }
  bool contains(std::string_view name) const { return !slots_.empty() && slots_[slotOf(name, slots_)] != EMPTY; }
  /// Room for `count` names, so that the table is not built again as they come.
  void reserve(std::size_t count) {
    std::size_t size = slots_.empty() ? 64 : slots_.size();
    while (size < count * 2) size *= 2;
    if (size > slots_.size()) grow(size);
    names_.reserve(count, 0);
  }

 private:
  static constexpr std::uint32_t EMPTY = UINT32_MAX;

  // The slot of `name`, or the empty one where it would go.
  std::size_t slotOf(std::string_view name, const std::vector<std::uint32_t>& slots) const {
    std::size_t at = std::hash<std::string_view>{}(name) & (slots.size() - 1);
    while (slots[at] != EMPTY && names_[slots[at]] != name) at = (at + 1) & (slots.size() - 1);
    return at;
  }

  void grow(std::size_t size) {
    std::vector<std::uint32_t> slots(size, EMPTY);
    for (std::size_t i = 0; i < names_.size(); ++i) slots[slotOf(names_[i], slots)] = static_cast<std::uint32_t>(i);
    slots_.swap(slots);
  }

  NameList names_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace quorrin
