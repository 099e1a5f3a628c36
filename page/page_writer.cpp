#include "page/page_writer.h"

#include <array>
#include <memory>
#include <new>

#include "files/output_file.h"
#include "page/file_source.h"
#include "page/page_sink.h"
#include "page/variable_names.h"
#include "system/before_blocking.h"

namespace quorrin {

namespace {

// One slot per kind of field a line may hold.
constexpr std::size_t LINE_FIELDS = static_cast<std::size_t>(LineField::Uri) + 1;
static_assert(LINE_FIELDS <= 32, "a line's fields are marked in one unsigned");

// A line this long gets its space set aside first: its writes then go into
// allocated space. Smaller ones are not worth the call.
constexpr std::uint64_t RESERVE_FROM = 1 << 20;

// The MIME type within a URI's head: between "data:" and the separator.
std::string_view mimeTypeIn(std::string_view head, UriEncoding encoding) {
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
    if ((!options.title.empty() || form.alwaysTitled) && !form.titleLine.empty()) {
      std::string_view rest = form.titleLine;
      for (std::size_t mark = rest.find('%'); mark != std::string_view::npos; mark = rest.find('%')) {
        title += rest.substr(0, mark);
        form.escape(options.title, title);
        rest.remove_prefix(mark + 1);
      }
      title += rest;
    }
    if (!add(form.head) || !add(title) || !add(form.headRest) || !sink->flush()) return fail("Write error");
  } catch (const std::bad_alloc&) {
    return fail("Out of memory");
  }

  UniqueNames variables;
  if (form.uniqueVariables) variables.reserve(names.size());
  bool firstLine = true;
  // A line goes out as three writes, whatever its parts: the text before its
  // URI, the URI, the text after it. Their room is kept from file to file,
  // as is that of each field's text, worked out once a line.
  std::string before;
  std::string after;
  std::array<std::string, LINE_FIELDS> fieldTexts;
  std::string shownVariable;       // the variable escaped for the form's language
  // Told of every file in turn; its texts keep their room from file to file.
  FileOutcome outcome;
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
      outcome.name = name;
      outcome.processed = false;
      outcome.inputBytes = 0;
      outcome.uriBytes = 0;
      outcome.variable.clear();
      outcome.reason.clear();
      SourceFile file;
      if (!source.next(name, file)) {
        outcome.mimeType = mimeTypeOf(name, options.mime);
        outcome.reason = file.reason;
        report(outcome);
        continue;
      }
      outcome.mimeType.assign(mimeTypeIn(file.head, options.encoding));
      outcome.inputBytes = file.length;
      std::string variable = form.variable(name);
      if (form.uniqueVariables) variable = variables.unique(std::move(variable));
      shownVariable.clear();
      if (form.escapeVariable != nullptr) form.escapeVariable(variable, shownVariable);
      const LineFields fields{name, form.escapeVariable != nullptr ? std::string_view(shownVariable) : variable,
                              outcome.mimeType, file.length, file.head};
      const std::span<const LinePart> parts = linePartsFor(form, name);
      const std::uint64_t uriBytes = file.head.size() + uriTextLength(file.length, options.encoding);

      // The line's texts around its URI, the separator first, and the line's
      // whole length.
      before.assign(firstLine ? std::string_view() : form.separator);
      after.clear();
      std::string* text = &before;
      bool hasUri = false;
      unsigned made = 0;  // the fields whose text is in fieldTexts for this line
      for (const LinePart& part : parts) {
        if (part.field == LineField::Text) {
          *text += part.text;
        } else if (part.field == LineField::Uri) {
          hasUri = true;
          text = &after;
        } else {
          const auto field = static_cast<std::size_t>(part.field);
          if ((made & 1U << field) == 0) fieldText(part.field, fields, form.escape, fieldTexts[field]);
          made |= 1U << field;
          *text += fieldTexts[field];
        }
      }
      const std::uint64_t lineBytes = before.size() + (hasUri ? uriBytes : 0) + after.size();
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
      bool written = add(before) && (!hasUri || uri()) && add(after);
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
