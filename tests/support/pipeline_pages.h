#pragma once
// A page written with a given number of processors, kept with everything
// the run told: for holding pages of the worker threads to the page of one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "page/page_writer.h"
#include "support/temp_dir.h"

namespace quorrin::testing {

struct WrittenPage {
  PageStatus status = PageStatus::CannotCreate;
  std::string page;                  // empty when none was left
  std::vector<std::string> reports;  // one line per outcome, every field
  std::vector<std::string> progress;
};

/// Writes "page.html" from `names` on `processors`, reads it and removes it.
inline WrittenPage writePageOn(const std::vector<std::string>& names, PageOptions options, unsigned processors) {
  options.processors = processors;
  WrittenPage out;
  out.status = writePage(
      "page.html", names, options,
      [&](const FileOutcome& o) {
        out.reports.push_back(o.name + "|" + (o.processed ? "1" : "0") + "|" + std::to_string(o.inputBytes) + "|" +
                              std::to_string(o.uriBytes) + "|" + o.mimeType + "|" + o.variable + "|" + o.reason);
      },
      nullptr,
      [&](const std::string& name, std::uint64_t done, std::uint64_t total) {
        out.progress.push_back(name + " " + std::to_string(done) + "/" + std::to_string(total));
      });
  if (std::filesystem::exists("page.html")) out.page = readFileBytes("page.html");
  std::filesystem::remove("page.html");
  return out;
}

/// `length` bytes that differ from file to file (by `seed`) and from place to place.
inline std::string varyingBytes(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace quorrin::testing
