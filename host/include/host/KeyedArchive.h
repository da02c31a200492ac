#ifndef HOST_KEYEDARCHIVE_H
#define HOST_KEYEDARCHIVE_H

// Stands in for the platform's keyed archiver and unarchiver: a property-list value (usually a
// dictionary from keys to values) kept in a file as CBOR, dates as a tagged double of seconds
// since 1970. A file is replaced whole (temporary file, flush, sync, rename): a crash while
// writing leaves the previous archive.
// What it cannot do: it archives values, not objects: a class encodes itself into a dictionary
// and rebuilds itself from one, and object references are refused; there is no object graph, so
// an object reached twice is written twice; containers come back as values, mutable like all.
// Archives are at most 256 MB and 256 containers deep; larger or deeper ones do not read.

#include <host/Value.h>

#include <optional>
#include <string>
#include <string_view>

namespace host {

class KeyedArchive {
 public:
  static constexpr size_t MAX_SIZE = size_t(256) << 20;

  // The archive's bytes; nothing, with whyNot set (when given), when the value holds an object
  // reference.
  static std::optional<Data> archivedData(const Value& root, std::string* whyNot = nullptr);
  // Nothing, with whyNot set, for bytes that are not one whole archive (truncated, corrupt,
  // followed by more bytes, too deep).
  static std::optional<Value> unarchive(const Data& bytes, std::string* whyNot = nullptr);
  // The same, of bytes read as text (a file's).
  static std::optional<Value> unarchive(std::string_view bytes, std::string* whyNot = nullptr);

  // Replaces the file at path with the archive of root; false, with whyNot set and the old file
  // untouched, when the value cannot be archived or the file not written.
  static bool archiveToFile(const std::string& path, const Value& root, std::string* whyNot = nullptr);
  // Nothing, with whyNot set, when the file is missing, unreadable, too large or no archive.
  static std::optional<Value> unarchiveFile(const std::string& path, std::string* whyNot = nullptr);
};

}  // namespace host

#endif
