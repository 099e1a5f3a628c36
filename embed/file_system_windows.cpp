// Windows backend of the file-system seam: the directory search with the
// entries' real attributes, handles opened without locking anyone out, and
// page memory from VirtualAlloc. Names are UTF-8 in the program and UTF-16
// at the wide calls, every path in the literal "\\?\" form (see
// extended_path_windows.h), so a name in any script, a name with a trailing
// dot or space and a path of any length all work.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "embed/byte_buffer.h"
#include "embed/extended_path_windows.h"
#include "embed/file_system.h"
#include "embed/listing_order.h"
#include "embed/windows_calls.h"
#include "system/termination.h"
#include "text/utf16.h"

namespace quorrin {

const WindowsCalls& systemWindowsCalls() {
  static const WindowsCalls calls{
      ::CreateFileW,
      ::ReadFile,
      ::WriteFile,
      ::GetFileType,
      ::GetFileSizeEx,
      ::GetFileInformationByHandle,
      ::SetFilePointerEx,
      ::SetEndOfFile,
      ::CloseHandle,
      ::GetFileAttributesW,
      ::SetFileAttributesW,
      ::DeleteFileW,
      ::MoveFileExW,
      ::FindFirstFileW,
      ::FindNextFileW,
      ::FindClose,
  };
  return calls;
}

WindowsCalls& windowsCalls() {
  static WindowsCalls calls = systemWindowsCalls();
  return calls;
}

namespace {

const WindowsCalls& sys() { return windowsCalls(); }

// The attributes a filter looks at. The volume-label bit of the old
// directory search has no name in the headers any more; a listing never
// meets it, but it would exclude all the same. Every other attribute
// (compressed, encrypted, temporary, sparse, offline, not content-indexed,
// reparse point and later ones) never excludes an entry.
constexpr DWORD VOLUME_LABEL = 0x8;
constexpr DWORD FILTERED_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | VOLUME_LABEL |
                                      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_DEVICE;

// An entry passes only when every filtered attribute it carries is allowed:
// archive always, read-only under the read-only-allowed filter.
bool passes(DWORD attributes, ListFilter filter) {
  DWORD allowed = FILE_ATTRIBUTE_ARCHIVE;
  if (filter == ListFilter::ReadOnlyAllowed) allowed |= FILE_ATTRIBUTE_READONLY;
  return (attributes & FILTERED_ATTRIBUTES & ~allowed) == 0;
}

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
bool isOpen(std::intptr_t handle) { return toHandle(handle) != INVALID_HANDLE_VALUE; }

// Others may read, write and delete while a handle of ours is open: the
// program takes no lock on any file.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Largest single request; ReadFile and WriteFile count in 32 bits.
constexpr DWORD IO_CHUNK = DWORD{1} << 24;

DWORD chunkOf(std::size_t left) { return left < IO_CHUNK ? static_cast<DWORD>(left) : IO_CHUNK; }

// Where a transfer on a file goes. On our synchronous handles it completes
// before the call returns, and several threads may each give their own; the
// handle's file pointer moves all the same, which is why every transfer on a
// file names its offset and none goes by that pointer.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// Reads up to `count` bytes at `offset`; `got` is 0 at the end of the file
// (which a read with an offset reports as ERROR_HANDLE_EOF). False, with the
// system's code in `error`, when the read failed.
bool readAtOffset(HANDLE file, std::uint64_t offset, char* destination, DWORD count, DWORD& got, long& error) {
  OVERLAPPED where = at(offset);
  got = 0;
  if (sys().readFile(file, destination, count, &got, &where)) return true;
  const DWORD code = GetLastError();
  got = 0;
  if (code == ERROR_HANDLE_EOF) return true;
  error = static_cast<long>(code);
  return false;
}

// The system's words for `code`, as one line without its final full stop, so
// it reads like the POSIX build's reasons after "Unable to write <path>: ".
std::string systemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length != 0 && text != nullptr) {
    try {
      appendUtf8(std::wstring_view(text, length), message);  // in the user's language, any script
    } catch (const std::bad_alloc&) {
      message.clear();
    }
  }
  if (text != nullptr) LocalFree(text);
  // Some messages run over several lines; the console line holds them as one.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const bool lineEnd = message[i] == '\r' || message[i] == '\n';
    if (!lineEnd) message[kept++] = message[i];
    else if (kept > 0 && message[kept - 1] != ' ') message[kept++] = ' ';
  }
  message.resize(kept);
  while (!message.empty() && (message.back() == ' ' || message.back() == '.')) message.pop_back();
  if (message.empty()) message = "Error " + std::to_string(code);
  return message;
}

}  // namespace

std::vector<std::string> listDirectory(std::string_view pattern, ListFilter filter, std::string* failure) {
  std::vector<std::string> names;
  if (failure != nullptr) failure->clear();
  DWORD error = ERROR_SUCCESS;
  try {
    const std::size_t separator = pattern.find_last_of("/\\:");
    if (pattern.empty() || separator == pattern.size() - 1) return names;
    const std::wstring search = systemPath(pattern);
    if (search.empty()) return names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = sys().findFirstFile(search.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
      // Nothing that matches is no failure; a folder that cannot be read is.
      error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) error = ERROR_SUCCESS;
    } else {
      DWORD ended = ERROR_NO_MORE_FILES;
      for (;;) {
        if (passes(found.dwFileAttributes, filter)) {
          std::string name;
          appendUtf8(std::wstring_view(found.cFileName), name);
          names.push_back(std::move(name));
        }
        if (!sys().findNextFile(find, &found)) {
          ended = GetLastError();
          break;
        }
      }
      sys().findClose(find);
      // A listing that broke off would pass for the whole directory.
      if (ended != ERROR_NO_MORE_FILES) error = ended != ERROR_SUCCESS ? ended : ERROR_READ_FAULT;
      sortListing(names);
    }
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  }
  if (error != ERROR_SUCCESS) {
    names.clear();
    if (failure != nullptr) {
      try {
        *failure = systemMessage(error);
      } catch (const std::bad_alloc&) {
        failure->clear();
      }
    }
  }
  return names;
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (isOpen(handle_)) sys().closeHandle(toHandle(handle_));
  handle_ = fromHandle(INVALID_HANDLE_VALUE);
}

namespace {
std::string systemMessage(DWORD code);
}  // namespace

std::string InputFile::failureReason() const {
  return error_ != 0 ? systemMessage(static_cast<DWORD>(error_)) : std::string();
}

ReadStatus InputFile::open(const std::string& name, std::uint64_t limit, bool ordinaryOnly) {
  close();
  length_ = 0;
  error_ = 0;
  // Inputs are names the listing yielded: a file called "con.txt" is that file.
  const std::wstring path = systemPath(name, PathOf::ListedFile);
  if (path.empty()) return ReadStatus::CannotOpen;
  const HANDLE file = sys().createFile(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = static_cast<long>(GetLastError());
    return ReadStatus::CannotOpen;
  }

  ReadStatus status = ReadStatus::Ok;
  LARGE_INTEGER length{};
  BY_HANDLE_FILE_INFORMATION information{};
  // A device (a path given as "\\.\nul") is no input.
  if (sys().getFileType(file) != FILE_TYPE_DISK || !sys().getFileSizeEx(file, &length) || length.QuadPart < 0 ||
      (ordinaryOnly && (!sys().getFileInformationByHandle(file, &information) ||
                        !passes(information.dwFileAttributes, ListFilter::Plain)))) {
    status = ReadStatus::CannotOpen;
  } else {
    status = inputLengthStatus(length.QuadPart, limit);
  }
  if (status != ReadStatus::Ok) {
    sys().closeHandle(file);
    return status;
  }
  handle_ = fromHandle(file);
  length_ = static_cast<std::size_t>(length.QuadPart);
  done_ = 0;
  return ReadStatus::Ok;
}

ReadStatus InputFile::read(char* destination, std::size_t count, bool last) {
  error_ = 0;
  if (!isOpen(handle_) || count > length_ - done_ || (last && done_ + count != length_)) {
    close();
    return ReadStatus::ReadFailed;
  }
  const HANDLE file = toHandle(handle_);
  ReadStatus status = ReadStatus::Ok;
  std::size_t got = 0;
  while (got < count) {
    DWORD n = 0;
    if (!readAtOffset(file, done_ + got, destination + got, chunkOf(count - got), n, error_)) break;
    if (n == 0) break;
    got += n;
  }
  done_ += got;
  if (got < count) {
    status = ReadStatus::ReadFailed;  // an error, or the file shrank
  } else if (last) {
    // A file that grew since its length was taken would be embedded cut short.
    char extra = 0;
    DWORD n = 0;
    if (!readAtOffset(file, done_, &extra, 1, n, error_) || n != 0) status = ReadStatus::ReadFailed;
  }
  if (last || status != ReadStatus::Ok) close();
  return status;
}

ReadStatus InputFile::readAt(std::uint64_t offset, char* destination, std::size_t count, bool last,
                             long& error) const {
  error = 0;
  if (!isOpen(handle_) || offset > length_ || count > length_ - offset || (last && offset + count != length_))
    return ReadStatus::ReadFailed;
  const HANDLE file = toHandle(handle_);
  std::size_t got = 0;
  while (got < count) {
    DWORD n = 0;
    // An error, or the file ended early (n is 0).
    if (!readAtOffset(file, offset + got, destination + got, chunkOf(count - got), n, error) || n == 0)
      return ReadStatus::ReadFailed;
    got += n;
  }
  if (last) {
    // As in read: a byte past the length means the file grew.
    char extra = 0;
    DWORD n = 0;
    if (!readAtOffset(file, offset + count, &extra, 1, n, error) || n != 0) return ReadStatus::ReadFailed;
  }
  return ReadStatus::Ok;
}

// read's last step takes no size or change time again here (the byte past
// the length is the check), so neither does this.
ReadStatus InputFile::endReadsAt(ReadStatus status, long error) {
  error_ = error;
  if (!isOpen(handle_)) status = ReadStatus::ReadFailed;
  done_ = length_;
  close();
  return status;
}

namespace {

// The hidden temporary name of the page being written, removed when a
// console control event (Ctrl-C, Ctrl-Break, the console closed, logoff,
// shutdown) ends the run before the page has its name. The action runs on a
// thread of the system's while the program's thread goes on, so the name's
// creation and its rename are done with the clean-up held (CleanUpHeld),
// which the handler waits for and then keeps: in the moments before the
// process ends no new name is made and the removed one is not renamed.
wchar_t pendingName[32768];  // the longest "\\?\" path and its terminator
bool pendingSet = false;     // changed with the clean-up held

void removePendingOnControlEvent() {
  if (pendingSet) {
    pendingSet = false;
    DeleteFileW(pendingName);
  }
}

void releasePendingName() {
  const CleanUpHeld held;
  pendingSet = false;
}

// Win32 refuses a name component of more than this many UTF-16 units.
constexpr std::size_t NAME_UNITS = 255;

// True when `text` is a decimal number without a leading zero, as the
// temporary's name spells its numbers; `value` gets it.
bool parseNumber(std::wstring_view text, unsigned long long& value) {
  if (text.empty() || text.size() > 10 || text.front() == L'0') return false;
  value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  return true;
}

// The process that made `name`, when it is a hidden temporary of the page
// whose bare name is `bare` (".<bare>.<pid>-<serial>.tmp", or the short stem
// a long name gets); 0 when it is no such name.
DWORD temporaryOwner(std::wstring_view name, std::wstring_view bare) {
  constexpr std::wstring_view TAIL = L".tmp";
  if (name.size() <= TAIL.size() || name.substr(name.size() - TAIL.size()) != TAIL) return 0;
  name.remove_suffix(TAIL.size());
  const std::size_t dash = name.rfind(L'-');
  if (dash == std::wstring_view::npos) return 0;
  unsigned long long serial = 0;
  unsigned long long pid = 0;
  if (!parseNumber(name.substr(dash + 1), serial)) return 0;
  name = name.substr(0, dash);
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring_view::npos || !parseNumber(name.substr(dot + 1), pid) || pid > 0xFFFFFFFFull) return 0;
  const std::wstring_view stem = name.substr(0, dot);
  const bool ownStem = stem.size() == bare.size() + 1 && stem.front() == L'.' && stem.substr(1) == bare;
  // A name too long for a tag beside it was written under the short stem.
  const bool shortStem = stem == L".quorrin" && 1 + bare.size() + 8 > NAME_UNITS;
  return ownStem || shortStem ? static_cast<DWORD>(pid) : 0;
}

// True when the process that made a temporary at `made` may still be
// writing it: a process of that id runs and began before the temporary was
// made (Windows gives ids out again soon, so a later process is another one).
bool ownerMayRun(DWORD pid, const FILETIME& made) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // denied: it runs
  bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (runs && GetProcessTimes(process, &created, &exited, &kernel, &user) && CompareFileTime(&created, &made) > 0)
    runs = false;
  CloseHandle(process);
  return runs;
}

// Hidden temporaries of this page that a run ended outright (a kill, the
// machine's end) left behind: only names of exactly that form, only hidden
// files, and only where the process that made one no longer runs. `page` is
// in the "\\?\" form.
void removeStaleTemporaries(const std::wstring& page) {
  const std::size_t separator = page.rfind(L'\\');
  const std::wstring directory = page.substr(0, separator + 1);
  const std::wstring_view bare = std::wstring_view(page).substr(separator + 1);
  WIN32_FIND_DATAW found{};
  const HANDLE find = sys().findFirstFile((directory + L".*.tmp").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> stale;
  do {
    const DWORD owner = temporaryOwner(found.cFileName, bare);
    if (owner == 0 || owner == GetCurrentProcessId()) continue;
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) == 0)
      continue;
    if (ownerMayRun(owner, found.ftCreationTime)) continue;
    stale.push_back(directory + found.cFileName);
  } while (sys().findNextFile(find, &found));
  sys().findClose(find);
  for (const std::wstring& name : stale) sys().deleteFile(name.c_str());
}

// Creates a hidden dot name beside the page that nothing else uses, and
// registers it for the handler in the same turn; INVALID_HANDLE_VALUE and the
// system's error when it cannot. `page` is in the "\\?\" form.
HANDLE openHidden(const std::wstring& page, std::wstring& temporary, DWORD& error) {
  const std::size_t separator = page.rfind(L'\\');
  const std::wstring directory = page.substr(0, separator + 1);
  const std::wstring bare = page.substr(separator + 1);
  static unsigned serial = 0;
  addCleanUp(CleanUpStage::Files, removePendingOnControlEvent);
  HANDLE file = INVALID_HANDLE_VALUE;
  error = ERROR_FILE_EXISTS;
  try {
    const CleanUpHeld held;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
      const std::wstring tag =
          L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) + L".tmp";
      // A name the file system would refuse as too long gets a short stem.
      const std::wstring stem = 1 + bare.size() + tag.size() <= NAME_UNITS ? bare : std::wstring(L"quorrin");
      temporary = directory + L"." + stem + tag;
      if (temporary.size() >= sizeof pendingName / sizeof pendingName[0]) {
        error = ERROR_FILENAME_EXCED_RANGE;
        break;
      }
      std::copy(temporary.begin(), temporary.end(), pendingName);
      pendingName[temporary.size()] = L'\0';
      file = sys().createFile(temporary.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
      if (file != INVALID_HANDLE_VALUE) break;
      error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
    }
    pendingSet = file != INVALID_HANDLE_VALUE;
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;  // before any file was made
  }
  if (file == INVALID_HANDLE_VALUE) releasePendingName();
  return file;
}

// Gives the whole page its name; never replaces an entry that appeared there
// since the page was created. False, with the system's error, when it did not.
bool renameNoReplace(const std::wstring& from, const std::wstring& to, DWORD& error) {
  const CleanUpHeld held;
  const bool moved = sys().moveFileEx(from.c_str(), to.c_str(), 0) != 0;
  error = moved ? ERROR_SUCCESS : GetLastError();
  if (moved) pendingSet = false;
  return moved;
}

// The attributes a file made with FILE_ATTRIBUTE_NORMAL in the same place
// has: those the temporary got from its directory, without the hidden one.
bool unhide(const std::wstring& path, DWORD& error) {
  constexpr DWORD SETTABLE = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                             FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
  const DWORD attributes = sys().getFileAttributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = GetLastError();
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) == 0) return true;
  const DWORD plain = attributes & SETTABLE;
  if (sys().setFileAttributes(path.c_str(), plain != 0 ? plain : FILE_ATTRIBUTE_NORMAL)) return true;
  error = GetLastError();
  return false;
}

void removeTemporary(const std::string& temporary) {
  const std::wstring wide = systemPath(temporary);
  if (!wide.empty()) sys().deleteFile(wide.c_str());
  releasePendingName();
}

}  // namespace

OutputFile::~OutputFile() {
  if (isOpen(handle_)) sys().closeHandle(toHandle(handle_));
  if (!temporary_.empty()) removeTemporary(temporary_);
}

namespace {

HANDLE standardOutputAside = INVALID_HANDLE_VALUE;  // the standard output as it was
bool outputSetAside = false;

}  // namespace

bool setStandardOutputAside() {
  if (outputSetAside) return true;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE))) return false;
  standardOutputAside = output;
  outputSetAside = true;
  return true;
}

void OutputFile::closeAndForget() {
  if (isOpen(handle_)) sys().closeHandle(toHandle(handle_));
  if (!temporary_.empty()) removeTemporary(temporary_);
  handle_ = fromHandle(INVALID_HANDLE_VALUE);
  path_.clear();
  temporary_.clear();
  failed_ = false;
  takeBack_ = false;
  error_ = 0;
  written_ = 0;
}

bool OutputFile::openStandardOutput() {
  closeAndForget();
  const HANDLE output = outputSetAside ? standardOutputAside : GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE || output == nullptr) return fail(ERROR_INVALID_HANDLE);
  // A handle of its own, so closing the page leaves the stream's own as it was.
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return fail(GetLastError());
  handle_ = fromHandle(copy);
  return true;
}

bool OutputFile::create(const std::string& path) {
  closeAndForget();
  const std::wstring wide = systemPath(path);
  if (wide.empty()) return fail(ERROR_NOT_ENOUGH_MEMORY);
  const DWORD existing = sys().getFileAttributes(wide.c_str());
  // Only where no entry of that name exists is the page written under a
  // temporary name; a device ("\\.\nul") is written through, as it always was.
  const bool absent = existing == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND &&
                      wide.rfind(L"\\\\?\\", 0) == 0;
  if (absent) {
    std::wstring temporary;
    DWORD error = ERROR_SUCCESS;
    try {
      removeStaleTemporaries(wide);
    } catch (const std::bad_alloc&) {
      // Left for a later run; the page is written all the same.
    }
    const HANDLE file = openHidden(wide, temporary, error);
    if (file == INVALID_HANDLE_VALUE) return fail(error);
    try {
      std::string named;
      std::string hidden;
      appendUtf8(std::wstring_view(wide), named);
      appendUtf8(std::wstring_view(temporary), hidden);
      path_ = std::move(named);
      temporary_ = std::move(hidden);
    } catch (const std::bad_alloc&) {
      // A page that could never be named is no page: gone at once.
      sys().closeHandle(file);
      sys().deleteFile(temporary.c_str());
      releasePendingName();
      return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    handle_ = fromHandle(file);
    takeBack_ = true;  // a disk file, made here in a directory
    return true;
  }
  // Windows refuses to recreate a hidden, system or read-only file; the
  // page is never written over one, so nothing of it is lost, and this test
  // keeps it so on file systems that would allow it.
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY |
                   FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return fail(ERROR_ACCESS_DENIED);
  }
  const HANDLE file = sys().createFile(wide.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(GetLastError());
  handle_ = fromHandle(file);
  // A device name ("nul.html" on older systems) swallows the page whole.
  if (sys().getFileType(file) != FILE_TYPE_DISK) return fail(ERROR_INVALID_NAME);
  takeBack_ = true;  // a disk file, as just checked
  try {
    // Kept in its "\\?\" form, so a later change of directory cannot make
    // discard remove another file.
    appendUtf8(std::wstring_view(wide), path_);
  } catch (const std::bad_alloc&) {
    path_.clear();
    return fail(ERROR_NOT_ENOUGH_MEMORY);  // the file stays, but it will never be taken as whole
  }
  return !failed_;
}

bool OutputFile::write(std::string_view bytes) {
  if (failed_) return false;
  if (!isOpen(handle_)) return fail(ERROR_INVALID_HANDLE);
  const HANDLE file = toHandle(handle_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    // A disk page goes by its own offset, which writeAt leaves alone; a pipe
    // or a console has none.
    OVERLAPPED where = at(written_);
    if (!sys().writeFile(file, bytes.data() + done, chunkOf(bytes.size() - done), &written,
                         takeBack_ ? &where : nullptr))
      return fail(GetLastError());  // a full disk, a quota, an I/O error
    if (written == 0) return fail(ERROR_WRITE_FAULT);
    done += written;
    written_ += written;
  }
  return true;
}

bool OutputFile::writeAt(std::uint64_t offset, std::string_view bytes, long& error) const {
  error = 0;
  if (!isOpen(handle_) || !takeBack_) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  const HANDLE file = toHandle(handle_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    OVERLAPPED where = at(offset + done);
    if (!sys().writeFile(file, bytes.data() + done, chunkOf(bytes.size() - done), &written, &where)) {
      error = static_cast<long>(GetLastError());
      return false;
    }
    if (written == 0) {
      error = ERROR_WRITE_FAULT;
      return false;
    }
    done += written;
  }
  return true;
}

void OutputFile::failWith(long error) { fail(error); }

bool OutputFile::moveTo(std::uint64_t offset) {
  if (failed_) return false;
  if (!isOpen(handle_)) return fail(ERROR_INVALID_HANDLE);
  // A pipe or a console has no place to move to.
  if (!takeBack_ && sys().getFileType(toHandle(handle_)) != FILE_TYPE_DISK) return fail(ERROR_SEEK_ON_DEVICE);
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!sys().setFilePointerEx(toHandle(handle_), to, nullptr, FILE_BEGIN)) return fail(GetLastError());
  written_ = offset;
  return true;
}

bool OutputFile::close() {
  if (!isOpen(handle_)) return fail(ERROR_INVALID_HANDLE);
  // Written straight to the handle: nothing is buffered here, and the close
  // reports what the file system deferred.
  if (!sys().closeHandle(toHandle(handle_))) fail(GetLastError());
  handle_ = fromHandle(INVALID_HANDLE_VALUE);
  if (!failed_ && !temporary_.empty()) {
    const std::wstring from = systemPath(temporary_);
    const std::wstring to = systemPath(path_);
    if (from.empty() || to.empty()) return fail(ERROR_NOT_ENOUGH_MEMORY);
    DWORD error = ERROR_SUCCESS;
    if (!unhide(from, error) || !renameNoReplace(from, to, error)) return fail(error);
    temporary_.clear();
    releasePendingName();
  }
  return !failed_;
}

void OutputFile::discard() {
  if (isOpen(handle_)) sys().closeHandle(toHandle(handle_));
  handle_ = fromHandle(INVALID_HANDLE_VALUE);
  if (!temporary_.empty()) {
    removeTemporary(temporary_);
    temporary_.clear();
  } else if (!path_.empty()) {
    const std::wstring wide = systemPath(path_);
    if (!wide.empty()) sys().deleteFile(wide.c_str());
  }
  path_.clear();
  if (!failed_) fail(ERROR_CANCELLED);
}

bool OutputFile::takeBack(std::uint64_t length) {
  if (failed_) return false;
  if (!isOpen(handle_) || !takeBack_) return fail(ERROR_INVALID_HANDLE);
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(length);
  if (!sys().setFilePointerEx(toHandle(handle_), to, nullptr, FILE_BEGIN) || !sys().setEndOfFile(toHandle(handle_)))
    return fail(GetLastError());
  written_ = length;
  return true;
}

bool OutputFile::fail(long error) {
  if (!failed_) error_ = error;
  failed_ = true;
  return false;
}

// The page is written under a hidden name here, which a listing would show
// at its reserved size: nothing is set aside.
void OutputFile::reserve(std::uint64_t) {}

std::string OutputFile::failureReason() const {
  if (!failed_) return {};
  return systemMessage(error_ != 0 ? static_cast<DWORD>(error_) : ERROR_WRITE_FAULT);
}

// Creating the page over a hidden (or system) file fails instead of emptying
// it, so there is nothing to ask about: the run ends with "Unable to write".
bool isHiddenFile(std::string_view) { return false; }

bool removeFile(const std::string& path) {
  const std::wstring wide = systemPath(path);
  if (wide.empty()) return false;
  // Windows keeps read-only files from deletion; so does this test where the
  // file system alone would not.
  const DWORD attributes = sys().getFileAttributes(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  return sys().deleteFile(wide.c_str()) != 0;
}

}  // namespace quorrin
