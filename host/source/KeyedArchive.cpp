/*
 * Turns a Value into CBOR bytes and back, in memory or through a file. Both directions go through
 * codec with the CBOR format; writing takes a JSON document as its middle step. A failure comes
 * back as an empty optional or false, and errors of the file itself are given with its path in
 * front.
 */
#include <host/KeyedArchive.h>

#include "ValueCodec.h"

#include <io/AtomicFile.h>
#include <io/RegularFile.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

// Always answers false, so a caller can record the reason and fail in one statement; whyNot may be
// null.
bool refuse(std::string* whyNot, const std::string& reason) {
  if (whyNot) *whyNot = reason;
  return false;
}

}  // namespace

std::optional<Data> KeyedArchive::archivedData(const Value& root, std::string* whyNot) {
  std::optional<nlohmann::json> document = codec::toJson(root, codec::Format::CBOR, whyNot);
  if (!document) return std::nullopt;
  return nlohmann::json::to_cbor(*document);
}

std::optional<Value> KeyedArchive::unarchive(const Data& bytes, std::string* whyNot) {
  return codec::read(bytes.data(), bytes.size(), codec::Format::CBOR, whyNot);
}

std::optional<Value> KeyedArchive::unarchive(std::string_view bytes, std::string* whyNot) {
  return codec::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), codec::Format::CBOR,
                     whyNot);
}

bool KeyedArchive::archiveToFile(const std::string& path, const Value& root, std::string* whyNot) {
  std::optional<Data> bytes = archivedData(root, whyNot);
  if (!bytes) return false;
  if (!io::writeWholeFile(path, bytes->data(), bytes->size())) {
    return refuse(whyNot, path + ": " + std::strerror(errno));
  }
  return true;
}

std::optional<Value> KeyedArchive::unarchiveFile(const std::string& path, std::string* whyNot) {
  const io::ReadResult<std::string> bytes = io::readRegularFile(path, MAX_SIZE);
  if (!bytes.value) {
    refuse(whyNot, path + ": " + bytes.whyNot);
    return std::nullopt;
  }
  // Collected apart so that the path can go in front of it; whyNot is left untouched when the
  // archive is read.
  std::string reason;
  std::optional<Value> root = unarchive(*bytes.value, &reason);
  if (!root) refuse(whyNot, path + ": " + reason);
  return root;
}

}  // namespace host
