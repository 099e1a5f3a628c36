// Runs quorrin.exe as a child process on Windows: its own working directory,
// the arguments quoted as the C runtime splits them, one pipe for standard
// output and error, standard input from a pipe or closed at once.

#include <windows.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir_windows.h"

namespace quorrin::testing {

namespace {

std::wstring wideOf(const std::string& text) {
  if (text.empty()) return {};
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
  return wide;
}

// One word of a command line, so that the runtime's splitting gives it back
// exactly: quoted when it holds a blank or a quote or is empty, backslashes
// doubled only where a quote follows them.
void appendQuoted(std::wstring& line, const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The environment block of this process with `options`' changes: sorted
// NAME=value strings, each ended by a zero, one more zero at the end.
std::wstring environmentFor(const RunOptions& options) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* at = block; *at != L'\0'; at += wcslen(at) + 1) entries.emplace_back(at);
    FreeEnvironmentStringsW(block);
  }
  auto drop = [&entries](const std::wstring& name) {
    const std::wstring prefix = name + L"=";
    std::erase_if(entries, [&prefix](const std::wstring& entry) {
      return CompareStringOrdinal(entry.c_str(), static_cast<int>(std::min(entry.size(), prefix.size())),
                                  prefix.c_str(), static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
    });
  };
  for (const std::string& name : options.unsetEnv) drop(wideOf(name));
  for (const auto& [name, value] : options.setEnv) {
    drop(wideOf(name));
    entries.push_back(wideOf(name) + L"=" + wideOf(value));
  }
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace

std::string quorrinBinary() {
  // Beside the build's own path, which means nothing under Wine, the tests
  // know where quorrin.exe lies from their own executable.
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  std::string path = utf8Of(self.substr(0, self.find_last_of(L"\\/") + 1));
  for (const char c : std::string(QUORRIN_BINARY_FROM_TESTS)) path += c == '/' ? '\\' : c;
  return path;
}

RunResult runQuorrin(const std::vector<std::string>& arguments, const RunOptions& options) {
  RunResult result;
  // Resource limits are a POSIX means; a case that needs them belongs there.
  if (options.addressSpaceLimit > 0 || options.fileSizeLimit > 0) return result;

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  HANDLE inRead = nullptr;
  HANDLE inWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return result;
  if (!CreatePipe(&inRead, &inWrite, &inherit, 1 << 16)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return result;
  }
  // Only the child's ends are inherited.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);

  const std::wstring binary = wideOf(quorrinBinary());
  std::wstring line;
  appendQuoted(line, binary);
  for (const std::string& word : arguments) {
    line += L' ';
    appendQuoted(line, wideOf(word));
  }
  std::wstring environment = environmentFor(options);
  const std::wstring directory = wideOf(options.directory);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = outWrite;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(binary.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup, &process);
  CloseHandle(outWrite);
  CloseHandle(inRead);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(inWrite);
    return result;
  }

  // Small inputs only: the pipe buffer takes them whole before the child reads.
  if (options.input) {
    DWORD written = 0;
    WriteFile(inWrite, options.input->data(), static_cast<DWORD>(options.input->size()), &written, nullptr);
  }
  CloseHandle(inWrite);

  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(outRead, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    for (DWORD i = 0; i < got; ++i) {
      // Console text ends its lines with CR LF here; the cases compare lines.
      if (chunk[i] == '\n' && !result.output.empty() && result.output.back() == '\r') result.output.pop_back();
      result.output += chunk[i];
    }
  }
  CloseHandle(outRead);

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace quorrin::testing
