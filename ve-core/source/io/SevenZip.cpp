/*
 * Reads 7z archives from an InputStream through libarchive and hands out their files by index.
 * open checks the two headers itself, then has libarchive walk the archive once to collect the
 * names. extract goes forward from where the last call ended and reopens the archive for an
 * earlier entry, so ascending indexes cost least. The stream given to open is kept by pointer and
 * read again during extraction, so it must outlive the calls to extract.
 */
#include <archive.h>
#include <archive_entry.h>
#include <io/InputStream.h>
#include <io/SevenZip.h>
#include <locale.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "EntryReader.h"

namespace io {

namespace {

enum SevenZipResult {
  SZ_OK = 0,
  SZ_ERROR_DATA = 1,
  SZ_ERROR_MEM = 2,
  SZ_ERROR_CRC = 3,
  SZ_ERROR_UNSUPPORTED = 4,
  SZ_ERROR_INPUT_EOF = 6,
  SZ_ERROR_READ = 8,
  SZ_ERROR_ARCHIVE = 16,
  SZ_ERROR_NO_ARCHIVE = 17,
  NO_SUCH_ENTRY = -1,
};

// Six signature bytes, two version bytes, a four-byte checksum and the 20 bytes it covers: 6 + 2 +
// 4 + 20 = 32.
const int START_HEADER_SIZE = 32;
const unsigned char SIGNATURE[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

// Starts at the last byte, the most significant: {0x34, 0x12} gives 0x12, then 0x1234. At most 8
// bytes fit the result.
uint64_t readLittleEndian(const unsigned char* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// libarchive converts entry names to the thread's locale; a UTF-8 locale keeps every name intact
// whatever locale the process runs in.
class Utf8Locale {
 public:
  // uselocale changes the calling thread only and returns what was set before. When the UTF-8
  // locale cannot be created nothing is switched, and the null m_previous tells the destructor to
  // leave the locale alone.
  Utf8Locale() : m_previous(utf8() ? uselocale(utf8()) : nullptr) {}
  ~Utf8Locale() {
    if (m_previous) uselocale(m_previous);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  static locale_t utf8() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
  }
  locale_t m_previous;
};

bool isDirectory(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFDIR;
}

lang::String nameOf(archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  // An entry without a usable name is still listed, as an empty string, so that the indexes after
  // it do not shift.
  return name ? name : "";
}

// Reads up to size bytes, looping over short reads; -1 when the stream fails.
int readFully(InputStream& in, void* data, int size) {
  int total = 0;
  try {
    while (total < size) {
      const int count = in.read(static_cast<char*>(data) + total, size - total);
      if (count < 0) return -1;
      if (count == 0) break;
      total += count;
    }
  } catch (...) {
    return -1;
  }
  return total;
}

bool seekStream(InputStream& in, int64_t position) {
  // The stream's seek takes an int, so a position beyond that is refused rather than cut down to a
  // wrong one.
  if (position < 0 || position > INT_MAX) return false;
  try {
    return in.seek(static_cast<int>(position), InputStream::SEEKMODE_BEGIN);
  } catch (...) {
    return false;
  }
}

// libarchive's callbacks. Nothing may be thrown into libarchive: a failure is recorded in the
// adapter and answered with ARCHIVE_FATAL, and the caller reports it once libarchive returns.
la_ssize_t Read_VeFile(archive*, void* client, const void** buffer) {
  auto& stream = *static_cast<ZipFile7Zip::StreamAdapter*>(client);
  int count;
  try {
    count = stream.in->read(stream.buffer, sizeof(stream.buffer));
  } catch (...) {
    count = -1;
  }
  if (count < 0) {
    stream.error = SZ_ERROR_READ;
    return ARCHIVE_FATAL;
  }
  stream.position += count;
  *buffer = stream.buffer;
  return count;
}

la_int64_t Seek_VeFile(archive*, void* client, la_int64_t offset, int whence) {
  auto& stream = *static_cast<ZipFile7Zip::StreamAdapter*>(client);
  // With a size of 1000, SEEK_END and an offset of -32 lead to 968. The offset's range is tested
  // before the sum is formed, so an extreme value is never added to base.
  const int64_t base = whence == SEEK_CUR ? stream.position : whence == SEEK_END ? stream.size : 0;
  const bool inRange = offset >= -2 * static_cast<int64_t>(INT_MAX) && offset <= INT_MAX;
  if (!inRange || !seekStream(*stream.in, base + offset)) {
    stream.error = SZ_ERROR_READ;
    return ARCHIVE_FATAL;
  }
  stream.position = base + offset;
  return stream.position;
}

}  // namespace

ZipFile7Zip::ZipFile7Zip() : m_archive(nullptr), m_nextEntry(0) {}

ZipFile7Zip::~ZipFile7Zip() {
  closeArchive();
}

int ZipFile7Zip::open(InputStream& in) {
  m_stream.in = &in;
  // Taken before anything is read and used as the length of the whole archive, so the stream must
  // stand at its beginning.
  m_stream.size = in.available();
  Utf8Locale utf8;
  int code = checkStartHeader();
  if (code == SZ_OK) code = openArchive();
  if (code == SZ_OK) code = listEntries();
  return code;
}

// The header faults have codes of their own, which libarchive does not tell apart; and a damaged
// end header never reaches libarchive's parser, which trusts the counts it holds.
int ZipFile7Zip::checkStartHeader() {
  unsigned char header[START_HEADER_SIZE];
  const int count = readFully(*m_stream.in, header, START_HEADER_SIZE);
  if (count < 0) return SZ_ERROR_READ;
  if (count < START_HEADER_SIZE || std::memcmp(header, SIGNATURE, sizeof(SIGNATURE)) != 0)
    return SZ_ERROR_NO_ARCHIVE;
  if (header[6] != 0) return SZ_ERROR_UNSUPPORTED;
  // The checksum at byte 8 covers bytes 12 to 31: the end header's offset, size and own checksum,
  // which are used only once it matches.
  if (crc32(0, header + 12, 20) != readLittleEndian(header + 8, 4)) return SZ_ERROR_CRC;
  const uint64_t nextHeaderOffset = readLittleEndian(header + 12, 8);
  const uint64_t nextHeaderSize = readLittleEndian(header + 20, 8);
  if (nextHeaderOffset > UINT64_MAX - START_HEADER_SIZE - nextHeaderSize) return SZ_ERROR_NO_ARCHIVE;
  if (START_HEADER_SIZE + nextHeaderOffset + nextHeaderSize > static_cast<uint64_t>(m_stream.size))
    return SZ_ERROR_INPUT_EOF;
  if (nextHeaderSize == 0) return SZ_OK;  // an empty archive
  return checkEndHeader(START_HEADER_SIZE + nextHeaderOffset, static_cast<int>(nextHeaderSize),
                        static_cast<uint32_t>(readLittleEndian(header + 28, 4)));
}

int ZipFile7Zip::checkEndHeader(int64_t offset, int size, uint32_t crc) {
  if (!seekStream(*m_stream.in, offset)) return SZ_ERROR_READ;
  uLong computed = crc32(0, nullptr, 0);
  for (int left = size; left > 0;) {
    const int chunk = std::min(left, static_cast<int>(sizeof(m_stream.buffer)));
    const int count = readFully(*m_stream.in, m_stream.buffer, chunk);
    if (count < 0) return SZ_ERROR_READ;
    if (count < chunk) return SZ_ERROR_INPUT_EOF;
    computed = crc32(computed, reinterpret_cast<const Bytef*>(m_stream.buffer), count);
    left -= count;
  }
  return computed == crc ? SZ_OK : SZ_ERROR_ARCHIVE;
}

// Starts over completely: seekEntry counts from m_nextEntry, and a stream error left from an
// earlier attempt would be reported by failureCode as a new one.
int ZipFile7Zip::openArchive() {
  closeArchive();
  m_nextEntry = 0;
  m_stream.error = 0;
  if (!seekStream(*m_stream.in, 0)) return SZ_ERROR_READ;
  m_stream.position = 0;
  m_archive = archive_read_new();
  if (!m_archive) return SZ_ERROR_MEM;
  archive_read_support_format_7zip(m_archive);
  archive_read_set_read_callback(m_archive, Read_VeFile);
  archive_read_set_seek_callback(m_archive, Seek_VeFile);
  archive_read_set_callback_data(m_archive, &m_stream);
  if (archive_read_open1(m_archive) != ARCHIVE_OK) {
    // Asked before closeArchive, which frees the handle that failureCode takes the error from.
    const int code = failureCode(SZ_ERROR_ARCHIVE);
    closeArchive();
    return code;
  }
  return SZ_OK;
}

void ZipFile7Zip::closeArchive() {
  if (m_archive) archive_read_free(m_archive);
  m_archive = nullptr;
}

int ZipFile7Zip::listEntries() {
  for (;;) {
    archive_entry* entry;
    const int result = archive_read_next_header(m_archive, &entry);
    if (result == ARCHIVE_EOF) break;
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
      const int code = failureCode(SZ_ERROR_ARCHIVE);
      closeArchive();
      return code;
    }
    // Directories get no index, so seekEntry has to skip them in the same way.
    if (!isDirectory(entry)) m_names.add(nameOf(entry));
  }
  closeArchive();  // extraction starts again from the first entry
  return SZ_OK;
}

int ZipFile7Zip::readHeader(lang::Array<lang::String>& names) {
  for (const lang::String& name : m_names) names.add(name);
  return SZ_OK;
}

// After a success the archive stays open, so that a higher index can continue from there. After a
// failure out is emptied and the archive closed, so no partial data remains and the next call
// starts from the first entry.
int ZipFile7Zip::extract(int index, lang::Array<char>& out) {
  int code = NO_SUCH_ENTRY;
  int64_t size = 0;
  if (index >= 0 && index < m_names.size()) {
    Utf8Locale utf8;
    code = seekEntry(index, &size);
    if (code == SZ_OK) code = extractCurrent(size, out);
  }
  if (code != SZ_OK) {
    out.clear();
    closeArchive();
  }
  return code;
}

int ZipFile7Zip::seekEntry(int index, int64_t* size) {
  // m_nextEntry is the index of the next file to be met. After entry 2 it is 3: a request for 4
  // passes over 3 and goes on, while 1, or 2 again, needs a fresh start.
  if (!m_archive || index < m_nextEntry) {
    const int code = openArchive();
    if (code != SZ_OK) return code;
  }
  for (;;) {
    archive_entry* entry;
    const int result = archive_read_next_header(m_archive, &entry);
    if (result == ARCHIVE_EOF) return SZ_ERROR_ARCHIVE;  // fewer entries than listed at open
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) return failureCode(SZ_ERROR_ARCHIVE);
    if (isDirectory(entry)) continue;
    if (m_nextEntry++ == index) {
      *size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
      return SZ_OK;
    }
  }
}

int ZipFile7Zip::extractCurrent(int64_t size, lang::Array<char>& out) {
  int code = SZ_ERROR_MEM;  // what remains when the entry is too large for an array
  const bool complete = readEntry(out, size, [&](char* buffer, int count) {
    const la_ssize_t result = archive_read_data(m_archive, buffer, count);
    if (result >= 0) return static_cast<int>(result);
    // libarchive warns about an entry's data only for a checksum mismatch.
    code = result == ARCHIVE_WARN ? SZ_ERROR_CRC : failureCode(SZ_ERROR_DATA);
    return -1;
  });
  return complete ? SZ_OK : code;
}

int ZipFile7Zip::failureCode(int fallback) const {
  // A failed callback reaches libarchive as a mere fatal error, so the cause recorded in the
  // adapter takes precedence.
  if (m_stream.error != 0) return m_stream.error;
  if (m_archive && archive_errno(m_archive) == ENOMEM) return SZ_ERROR_MEM;
  return fallback;
}

}  // namespace io
