#pragma once
// A page written with a given number of processors, kept with everything
// the run told: for holding pages of the worker threads to the page of one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run_plan.h"
#include "page/page_writer.h"
#include "support/temp_dir.h"
#include "system/processor_count.h"

namespace quorrin::testing {

struct WrittenPage {
  PageStatus status = PageStatus::CannotCreate;
  std::string page;                  // empty when none was left
  std::vector<std::string> reports;  // one line per outcome, every field
  std::vector<std::string> progress;
};

/// The page plan of a run on `processors`, descriptors aplenty.
inline PagePlan planOn(unsigned processors, UriEncoding encoding) {
  return planRun(processors, 1u << 20, encoding).page;
}

/// The options of a page in `form`, Base64 or percent-hex, planned for
/// `processors` (0: those this process may use, as a run plans it).
inline PageOptions optionsOf(PageForm form, bool hex, unsigned processors = 0) {
  PageOptions options;
  options.form = form;
  options.encoding = hex ? UriEncoding::PercentHex : UriEncoding::Base64;
  options.plan = planOn(processors != 0 ? processors : usableProcessors(), options.encoding);
  return options;
}

/// Writes "page.html" from `names` on `processors`, reads it and removes it.
inline WrittenPage writePageOn(const std::vector<std::string>& names, PageOptions options, unsigned processors) {
  options.plan = planOn(processors, options.encoding);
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
