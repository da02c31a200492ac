/*
 * Maps member names to a window, given by offset and size, inside a bundle file. parseIndex loads
 * the index text, nextToken cuts it in place into records of four fields, and addRecord checks
 * each record and stores it through addFile. The getters look a name up through descriptorOf,
 * which throws for an unknown one, so a caller unsure of a name asks containsFile first.
 */
#include <io/DataCorruptedException.h>
#include <io/FileBundle.h>
#include <io/FileInputStream.h>
#include <io/PathName.h>
#include <lang/Array.h>
#include <lang/Exception.h>
#include <lang/Integer.h>

#include <climits>
#include <cstring>

namespace io {

namespace {

const char SEPARATORS[] = ",\n";

// Splits text in place like strtok: the next run of non-separators, or null when none is left.
char* nextToken(char*& cursor) {
  // Skipping a whole run of separators means that a field cannot be empty: "a,,5" gives "a" and
  // then "5".
  cursor += std::strspn(cursor, SEPARATORS);
  if (!*cursor) return nullptr;
  char* token = cursor;
  cursor += std::strcspn(cursor, SEPARATORS);
  if (*cursor) *cursor++ = 0;
  return token;
}

[[noreturn]] void throwCorrupted() {
  lang::throwError(DataCorruptedException(lang::Format("FileBundle corrupted")));
}

}  // namespace

void FileBundle::parseIndex(const lang::String& indexPath, const lang::String& basePath) {
  FileInputStream index(indexPath);
  parseIndex(index, basePath);
}

void FileBundle::parseIndex(InputStream& index, const lang::String& basePath) {
  lang::Array<char> text;
  int length = index.available();
  // The byte added for the terminating zero would overflow int at this length.
  if (length == INT_MAX) lang::throw_OutOfMemoryException();
  text.resize(length + 1);
  int count = index.read(text.data(), length);
  // After a failed or empty read the text is empty, so the first token is null and the index is
  // rejected as corrupted.
  text[count > 0 ? count : 0] = 0;

  char* cursor = text.data();
  // The fields are bundle, member, offset and size: "p.bin,a.png,128,40" places a.png at bytes 128
  // to 167 of p.bin. The pointers refer into text, which must outlive them.
  char* record[4] = {nextToken(cursor)};
  if (!record[0]) throwCorrupted();
  do {
    for (int field = 1; field < 4; ++field) {
      record[field] = nextToken(cursor);
      if (!record[field]) throwCorrupted();
    }
    addRecord(record, basePath);
    record[0] = nextToken(cursor);
  } while (record[0]);
}

void FileBundle::addRecord(char* const record[4], const lang::String& basePath) {
  int offset = lang::Integer::parse(record[2]);
  int size = lang::Integer::parse(record[3]);
  // A member window before its bundle's first byte, or of negative length, cannot be read.
  if (offset < 0 || size < 0) throwCorrupted();
  lang::String bundle = PathName(basePath, record[0]).path();
  lang::String member = PathName(basePath, record[1]).path();
  addFile(member, bundle, offset, size);
}

void FileBundle::addFile(const lang::String& name, const lang::String& bundle, int offset, int size) {
  // A name added again has its earlier descriptor overwritten.
  FileDescriptor& descriptor = m_files[name];
  descriptor.bundle = bundle;
  descriptor.offset = offset;
  descriptor.size = size;
}

bool FileBundle::containsFile(const lang::String& name) const {
  return m_files.containsKey(name);
}

const lang::String& FileBundle::getBundle(const lang::String& name) const {
  return descriptorOf(name).bundle;
}

int FileBundle::getOffset(const lang::String& name) const {
  return descriptorOf(name).offset;
}

int FileBundle::getSize(const lang::String& name) const {
  return descriptorOf(name).size;
}

const FileDescriptor& FileBundle::descriptorOf(const lang::String& name) const {
  if (!m_files.containsKey(name)) lang::throwError(lang::Exception(lang::Format("File not found in bundle")));
  return m_files.get(name);
}

}  // namespace io
