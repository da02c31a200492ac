#include <io/InfoZip.h>
#include <io/InputStream.h>
#include <lang/Exception.h>
#include <minizip/unzip.h>

#include <climits>

#include "EntryReader.h"

namespace io {

namespace {

using StreamState = ZipFileInfoZip::StreamState;

StreamState& stateOf(voidpf opaque) {
  return *static_cast<StreamState*>(opaque);
}

// minizip's stream callbacks. Nothing may be thrown into minizip: an exception from the stream is
// kept in the state and raised again once minizip has returned.
voidpf ZCALLBACK fopen_stream_func(voidpf opaque, const char*, int) {
  return stateOf(opaque).in;
}

uLong ZCALLBACK fread_stream_func(voidpf opaque, voidpf, void* buf, uLong size) {
  StreamState& state = stateOf(opaque);
  int count = 0;
  try {
    count = state.in->read(buf, static_cast<int>(size < INT_MAX ? size : INT_MAX));
  } catch (...) {
    state.streamFailure = std::current_exception();
  }
  if (count < 0) count = 0;
  state.position += count;
  return count;
}

uLong ZCALLBACK fwrite_stream_func(voidpf, voidpf, const void*, uLong) {
  return 0xFFFFFFFF;
}

long ZCALLBACK ftell_stream_func(voidpf opaque, voidpf) {
  return stateOf(opaque).position;
}

// A seek the stream refuses is reported, so that minizip never reads from a place it did not ask for.
long ZCALLBACK fseek_stream_func(voidpf opaque, voidpf, uLong offset, int origin) {
  StreamState& state = stateOf(opaque);
  long long base;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = state.position;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = state.size;
      break;
    default:
      return -1;
  }
  if (offset > INT_MAX || base + static_cast<long long>(offset) > INT_MAX) return -1;
  const int target = static_cast<int>(base + offset);
  bool moved = false;
  try {
    moved = state.in->seek(target, InputStream::SEEKMODE_BEGIN);
  } catch (...) {
    state.streamFailure = std::current_exception();
  }
  if (!moved) return -1;
  state.position = target;
  return 0;
}

int ZCALLBACK fclose_stream_func(voidpf, voidpf) {
  return 0;
}

// minizip asks only after a one-byte header read came back short: the archive is cut short.
int ZCALLBACK ferror_stream_func(voidpf opaque, voidpf) {
  stateOf(opaque).headerReadFailed = true;
  return 1;
}

}  // namespace

ZipFileInfoZip::ZipFileInfoZip() : m_handle(nullptr) {}

ZipFileInfoZip::~ZipFileInfoZip() {
  if (m_handle) unzClose(m_handle);
}

int ZipFileInfoZip::checked(int result) {
  if (m_state.streamFailure) {
    std::exception_ptr failure = m_state.streamFailure;
    m_state.streamFailure = nullptr;
    std::rethrow_exception(failure);
  }
  if (m_state.headerReadFailed) {
    m_state.headerReadFailed = false;
    lang::throwError(lang::Exception(lang::Format("Error")));
  }
  return result;
}

int ZipFileInfoZip::open(InputStream& in) {
  m_state.in = &in;
  m_state.position = 0;
  m_state.size = in.available();
  zlib_filefunc_def functions = {fopen_stream_func, fread_stream_func,  fwrite_stream_func, ftell_stream_func,
                                 fseek_stream_func, fclose_stream_func, ferror_stream_func, &m_state};
  m_handle = unzOpen2("stream", &functions);
  checked(UNZ_OK);
  return m_handle ? 0 : 1;
}

int ZipFileInfoZip::readHeader(lang::Array<lang::String>& names) {
  unz_global_info info = {};
  int result = checked(unzGetGlobalInfo(m_handle, &info));
  if (result != UNZ_OK || info.number_entry == 0) return result;
  for (uLong k = 0;; ++k) {
    names.add(currentName());
    result = checked(unzGoToNextFile(m_handle));
    if (result != UNZ_OK || k + 1 >= info.number_entry) return result;
  }
}

// The whole name, however long: minizip tells its length first.
lang::String ZipFileInfoZip::currentName() {
  unz_file_info info = {};
  checked(unzGetCurrentFileInfo(m_handle, &info, nullptr, 0, nullptr, 0, nullptr, 0));
  lang::Array<char> name;
  name.resize(static_cast<int>(info.size_filename) + 1);
  checked(unzGetCurrentFileInfo(m_handle, &info, name.data(), name.size(), nullptr, 0, nullptr, 0));
  return lang::String(name.data());
}

int ZipFileInfoZip::extract(int index, lang::Array<char>& out) {
  int result = goToEntry(index);
  if (result >= 0) result = extractCurrent(out);
  if (result != UNZ_OK) out.clear();
  return result;
}

int ZipFileInfoZip::goToEntry(int index) {
  int result = checked(unzGoToFirstFile(m_handle));
  if (result < 0) return result;
  unz_global_info info = {};
  result = checked(unzGetGlobalInfo(m_handle, &info));
  if (info.number_entry > 0 && index > 0) {
    if (result < 0) return result;
    for (uLong steps = 0; steps < static_cast<uLong>(index) && steps < info.number_entry; ++steps) {
      result = checked(unzGoToNextFile(m_handle));
      if (result < 0) return result;
    }
  }
  return result;
}

// Data that ends early, fails to inflate or fails its checksum is an error, never a short entry.
int ZipFileInfoZip::extractCurrent(lang::Array<char>& out) {
  unz_file_info info = {};
  int result = checked(unzGetCurrentFileInfo(m_handle, &info, nullptr, 0, nullptr, 0, nullptr, 0));
  if (result < 0) return result;
  result = checked(unzOpenCurrentFile(m_handle));
  if (result < 0) return result;
  int readResult = UNZ_INTERNALERROR;  // what remains when the entry is too large for an array
  const bool complete = readEntry(out, info.uncompressed_size, [&](char* buffer, int count) {
    const int delivered = checked(unzReadCurrentFile(m_handle, buffer, count));
    if (delivered < 0) readResult = delivered;
    return delivered;
  });
  const int closeResult = checked(unzCloseCurrentFile(m_handle));
  if (!complete) return readResult;
  if (closeResult != UNZ_OK) return closeResult;
  return static_cast<uLong>(out.size()) == info.uncompressed_size ? UNZ_OK : UNZ_BADZIPFILE;
}

}  // namespace io
