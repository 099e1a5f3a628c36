#pragma once
// The files of a page as the writer takes them: the next file, then its
// text in page order. Served on the writing thread alone, or with readers
// that take the small files ahead and a team that makes a large file's
// pieces, as the plan says; the bytes take the same steps either way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoding/data_uri.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "page/file_bytes.h"
#include "page/page_plan.h"
#include "page/piece_team.h"
#include "page/readers.h"
#include "system/byte_buffer.h"

namespace quorrin {

/// One file as the source hands it to the writer.
struct SourceFile {
  ReadStatus failure = ReadStatus::Ok;  ///< Ok while the file is good
  std::string reason;                   ///< the words for a failure
  std::string head;                     ///< "data:image/png;base64,"
  std::size_t length = 0;               ///< input bytes
  /// Its text is written at its place in the page: write is given the page
  /// and where the text begins, and the page's own writes go on past it.
  bool placed = false;
};

class FileSource {
 public:
  /// The files `names` (which must outlive the source) in this order,
  /// encoded as `encoding` says, their MIME types by `mime`. `placeable`:
  /// the page takes writes at any place (OutputFile::canTakeBack). A file
  /// whose URI would be longer than `longestUri` bytes is refused (0: any).
  FileSource(const NameList& names, UriEncoding encoding, MimeTypes mime, const PagePlan& plan,
             bool placeable, std::uint64_t longestUri = 0);
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource();

  /// The next file, `name` as the names spell it: false when it cannot be
  /// embedded (`file.reason` says why); no text of it follows then.
  bool next(const std::string& name, SourceFile& file);
  /// The text of the file that next gave, its head left out: to `sink`
  /// piece by piece, or for a placed file at `at` on `page`; `progress`
  /// (when set) is told after each piece. False when the file failed in its
  /// reading (`file.failure` and `file.reason` say how; the next file may
  /// follow) or the page refused a piece (`file.failure` stays Ok; the page
  /// has failed and no file follows).
  bool write(SourceFile& file, const UriSink& sink, OutputFile& page, std::uint64_t at, const UriProgress& progress);

 private:
  bool writeSmall(SourceFile& file, const UriSink& sink, const UriProgress& progress);
  bool writeLarge(SourceFile& file, const UriSink& sink, OutputFile& page, std::uint64_t at,
                  const UriProgress& progress);
  bool failedReading(SourceFile& file, const InputFile& input);
  InputFile& input();
  // Closes the writer's own input, telling the page's inputs when it counts there.
  void closeOwn();

  const UriEncoding encoding_;
  const MimeTypes mime_;
  const PagePlan plan_;
  const bool placeable_;
  const UriLimit limit_;
  OpenInputs inputs_;
  std::unique_ptr<Readers> readers_;  // none: the writer reads every file itself
  std::unique_ptr<PieceTeam> team_;   // made at the first large file
  InputFile own_;                     // the file being read, where no reader read it
  bool ownCounted_ = false;           // own_ is open among inputs_
  ByteBuffer text_;                   // own_'s text, for a small file
  Readers::Record* record_ = nullptr; // with readers: the file being written
  bool readerRead_ = false;           // record_ holds the text: own_ is unused
};

}  // namespace quorrin
