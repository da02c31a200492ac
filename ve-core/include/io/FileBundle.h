#ifndef IO_FILEBUNDLE_H
#define IO_FILEBUNDLE_H

#include <lang/Hashtable.h>
#include <lang/Object.h>
#include <lang/String.h>

namespace io {

class InputStream;

// Where one member file lies inside its bundle file.
struct FileDescriptor {
  lang::String bundle;
  int offset = 0;
  int size = 0;
};

// Table from a member file's full path to its place in a bundle file, read from a bundle index:
// text records "bundle,member,offset,size" separated by commas and line feeds.
class FileBundle : public lang::Object {
 public:
  FileBundle() = default;

  // Adds the records of the index file at indexPath; names in it are relative to basePath. Throws
  // io::DataCorruptedException "FileBundle corrupted" for an empty index, a cut-short last record
  // or a negative offset or size; the records before the bad one stay.
  void parseIndex(const lang::String& indexPath, const lang::String& basePath);
  // The same over index text read whole from a stream.
  void parseIndex(InputStream& index, const lang::String& basePath);

  // Enters or replaces the member name, stored as given.
  void addFile(const lang::String& name, const lang::String& bundle, int offset, int size);

  bool containsFile(const lang::String& name) const;
  // The getters throw lang::Exception "File not found in bundle" for a name not listed.
  const lang::String& getBundle(const lang::String& name) const;
  int getOffset(const lang::String& name) const;
  int getSize(const lang::String& name) const;

 private:
  lang::Hashtable<lang::String, FileDescriptor, lang::Hash<lang::String>> m_files;

  const FileDescriptor& descriptorOf(const lang::String& name) const;
  void addRecord(char* const record[4], const lang::String& basePath);
};

}  // namespace io

#endif
