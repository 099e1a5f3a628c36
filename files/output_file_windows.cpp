// Windows backend of the page: written under a hidden temporary and given
// its name once whole.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "files/extended_path_windows.h"
#include "files/listing_order.h"
#include "files/output_file.h"
#include "files/temporary_name.h"
#include "files/windows_calls.h"
#include "system/byte_buffer.h"
#include "system/termination.h"
#include "text/utf16.h"

namespace quorrin {

namespace {

const WindowsCalls& sys() { return windowsCalls(); }

}  // namespace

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

// The process that made `name`, when it is a hidden temporary of the page
// whose bare name is `bare`; 0 when it is no such name.
DWORD temporaryOwner(std::wstring_view name, std::wstring_view bare) {
  const unsigned long long pid = quorrin::temporaryOwner(name, bare, 1 + bare.size() + 8 > NAME_UNITS);
  return pid > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(pid);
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
// since the page was created, except the old page when `replace`. False,
// with the system's error, when it did not.
bool renamePage(const std::wstring& from, const std::wstring& to, bool replace, DWORD& error) {
  const CleanUpHeld held;
  const bool moved = sys().moveFileEx(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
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
  replacing_ = false;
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
  // Windows refuses to recreate a hidden, system or read-only file; the
  // page is never written over one, so nothing of it is lost, and this test
  // keeps it so on file systems that would allow it.
  constexpr DWORD REFUSED =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & REFUSED) != 0) return fail(ERROR_ACCESS_DENIED);
  // Where no entry of that name exists, or a file does, the page is written
  // under a temporary name and takes the name (and the old page's place)
  // once whole; a device ("\\.\nul") is written through, as it always was.
  const bool onDisk = wide.rfind(L"\\\\?\\", 0) == 0;
  const bool absent = existing == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND && onDisk;
  const bool replace = existing != INVALID_FILE_ATTRIBUTES && onDisk;
  if (absent || replace) {
    std::wstring temporary;
    DWORD error = ERROR_SUCCESS;
    try {
      removeStaleTemporaries(wide);
    } catch (const std::bad_alloc&) {
      // Left for a later run; the page is written all the same.
    }
    const HANDLE file = openHidden(wide, temporary, error);
    // A folder that takes no new name: an old page there is written through.
    if (file == INVALID_HANDLE_VALUE && replace && error == ERROR_ACCESS_DENIED) return writeThrough(wide);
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
    replacing_ = replace;
    return true;
  }
  return writeThrough(wide);
}

bool OutputFile::writeThrough(const std::wstring& wide) {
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
    if (!unhide(from, error) || !renamePage(from, to, replacing_, error)) return fail(error);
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
  } else if (!path_.empty() && !replacing_) {
    const std::wstring wide = systemPath(path_);
    if (!wide.empty()) sys().deleteFile(wide.c_str());
  }
  path_.clear();
  replacing_ = false;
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

bool standardOutputIdentity(FileIdentity& identity) {
  const HANDLE output = outputSetAside ? standardOutputAside : GetStdHandle(STD_OUTPUT_HANDLE);
  BY_HANDLE_FILE_INFORMATION information{};
  if (output == nullptr || output == INVALID_HANDLE_VALUE || !sys().getFileInformationByHandle(output, &information))
    return false;
  identity.device = information.dwVolumeSerialNumber;
  identity.file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  // A listing sees only lengths and times: an entry is looked at closer
  // where both are this file's.
  identity.length = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  identity.written = static_cast<std::int64_t>((std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                               information.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool removeReplaceable(const std::string& path) { return removeFile(path); }

bool sameDestination(const std::string& first, const std::string& second) {
  FileIdentity one;
  FileIdentity other;
  const bool oneThere = identityOf(first, one);
  const bool otherThere = identityOf(second, other);
  if (oneThere || otherThere) return oneThere && otherThere && one.sameFile(other);
  // Both in their full "\\?\" form; names differing only in case are one.
  const std::wstring a = systemPath(first);
  const std::wstring b = systemPath(second);
  return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                            static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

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
