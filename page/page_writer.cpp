#include "page/page_writer.h"

#include <memory>
#include <new>

#include "files/output_file.h"
#include "page/file_source.h"
#include "page/page_sink.h"
#include "page/variable_names.h"
#include "system/before_blocking.h"

namespace quorrin {

namespace {

// A line this long gets its space set aside first: its writes then go into
// allocated space. Smaller ones are not worth the call.
constexpr std::uint64_t RESERVE_FROM = 1 << 20;

// The MIME type within a URI's head: between "data:" and the separator.
std::string mimeTypeIn(const std::string& head, UriEncoding encoding) {
  const std::size_t separator = encoding == UriEncoding::PercentHex ? 1 : 8;  // "," or ";base64,"
  return head.substr(5, head.size() - 5 - separator);
}

}  // namespace

PageStatus writePage(const std::string& outputPath, const NameList& names,
                     const PageOptions& options, const FileReport& report, std::string* failureReason,
                     const FileProgress& progress) {
  const PageFormSpec& form = pageForm(options.form);

  OutputFile page;
  const auto reason = [&page, failureReason](const std::string& fallback) {
    if (failureReason == nullptr) return;
    *failureReason = page.failureReason();
    if (failureReason->empty()) *failureReason = fallback;
  };
  if (!(options.standardOutput ? page.openStandardOutput() : page.create(outputPath))) {
    reason("Unable to create the file");
    return PageStatus::CannotCreate;
  }

  // 1 MiB of batch space: on the heap, not the stack.
  std::unique_ptr<PageSink> sink;
  // A page that cannot be written whole is removed at once, before any more
  // files are read for it.
  const auto fail = [&page, &reason, &sink](const std::string& fallback) {
    if (sink) sink->settle();
    reason(fallback);
    page.discard();
    return PageStatus::WriteFailed;
  };
  try {
    sink = std::make_unique<PageSink>(page, options.plan.batchThread, options.plan.spaceAhead);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }
  const auto add = [&sink](std::string_view piece) { return sink->add(piece); };

  // The head goes out at once: a page that cannot take a byte fails before
  // any file is read for it.
  try {
    std::string title;
    if (!options.title.empty() && !form.titleLine.empty()) {
      const std::size_t mark = form.titleLine.find('%');
      title = std::string(form.titleLine.substr(0, mark));
      form.escape(options.title, title);
      title += form.titleLine.substr(mark + 1);
    }
    if (!add(form.head) || !add(title) || !add(form.headRest) || !sink->flush()) return fail("Write error");
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }

  UniqueNames variables;
  if (form.uniqueVariables) variables.reserve(names.size());
  bool firstLine = true;
  std::vector<std::string> texts;  // a line's field texts, their room kept from file to file
  std::string shownVariable;       // the variable escaped for the form's language
  try {
    // Each URI goes to the page piece by piece as its file is read; a file
    // that fails midway has its line taken off the page again.
    FileSource source(names, options.encoding, options.mime, options.plan, page.canTakeBack(), options.longestUri);
    // A pipe or a device may keep any write waiting for its reader: what
    // this thread holds back goes out before each file's text.
    const bool writesMayWait = !page.canTakeBack();
    std::string name;  // its room kept from file to file
    for (const std::string_view listed : names) {
      name.assign(listed);
      if (writesMayWait) beforeBlocking();
      FileOutcome outcome;
      outcome.name = name;
      SourceFile file;
      if (!source.next(name, file)) {
        outcome.mimeType = mimeTypeOf(name, options.mime);
        outcome.reason = file.reason;
        report(outcome);
        continue;
      }
      outcome.mimeType = mimeTypeIn(file.head, options.encoding);
      outcome.inputBytes = file.length;
      std::string variable = form.variable(name);
      if (form.uniqueVariables) variable = variables.unique(std::move(variable));
      shownVariable.clear();
      if (form.escapeVariable != nullptr) form.escapeVariable(variable, shownVariable);
      const LineFields fields{name, form.escapeVariable != nullptr ? std::string_view(shownVariable) : variable,
                              outcome.mimeType, file.length, file.head};
      const std::span<const LinePart> parts = form.otherLine.empty() ? form.line : form.otherLine;
      const std::uint64_t uriBytes = file.head.size() + uriTextLength(file.length, options.encoding);

      // The texts of the line's fields, and the line's whole length.
      texts.resize(parts.size());
      std::uint64_t lineBytes = firstLine ? 0 : form.separator.size();
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const LinePart& part = parts[i];
        if (part.field == LineField::Text) lineBytes += part.text.size();
        else if (part.field == LineField::Uri) lineBytes += uriBytes;
        else {
          fieldText(part.field, fields, form.escape, texts[i]);
          lineBytes += texts[i].size();
        }
      }
      if (lineBytes >= RESERVE_FROM) sink->expect(lineBytes);
      UriProgress pieces;
      if (progress) pieces = [&](std::size_t done) { progress(name, done, outcome.inputBytes); };

      // A placed text goes straight into the page, at the place after all
      // that went before it.
      const auto uri = [&] {
        if (!add(file.head)) return false;
        if (!file.placed) return source.write(file, add, page, 0, pieces);
        if (!sink->flush()) return false;
        return source.write(file, add, page, sink->position(), pieces) &&
               sink->pass(uriBytes - file.head.size());
      };
      sink->beginLine();
      bool written = firstLine || add(form.separator);
      for (std::size_t i = 0; i < parts.size() && written; ++i) {
        const LinePart& part = parts[i];
        written = part.field == LineField::Text ? add(part.text) : part.field == LineField::Uri ? uri() : add(texts[i]);
      }
      written = written && sink->endLine();
      if (!written && file.failure != ReadStatus::Ok) {
        outcome.reason = file.reason;
        if (sink->dropLine()) {
          report(outcome);
          continue;
        }
        if (page.failed() || page.canTakeBack()) return fail("Write error");
        // Part of the line went out where nothing can be taken back.
        report(outcome);
        return fail(outcome.reason);
      }
      if (!written) return fail("Write error");
      firstLine = false;
      outcome.processed = true;
      outcome.uriBytes = uriBytes;
      if (form.uniqueVariables) variables.take(variable);
      outcome.variable = std::move(variable);
      report(outcome);
    }
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }

  // The end: the page's last writes and its closing may take long.
  beforeBlocking();
  if (!add(form.foot) || !sink->flush()) return fail("Write error");
  if (!page.close()) return fail("Write error");
  return PageStatus::Written;
}

}  // namespace quorrin
