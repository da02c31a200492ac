#include <host/KeyedArchive.h>

#include "ValueCodec.h"

#include <io/AtomicFile.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace host {
namespace {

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

bool KeyedArchive::archiveToFile(const std::string& path, const Value& root, std::string* whyNot) {
  std::optional<Data> bytes = archivedData(root, whyNot);
  if (!bytes) return false;
  if (!io::writeWholeFile(path, bytes->data(), bytes->size())) {
    return refuse(whyNot, path + ": " + std::strerror(errno));
  }
  return true;
}

std::optional<Value> KeyedArchive::unarchiveFile(const std::string& path, std::string* whyNot) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    refuse(whyNot, path + ": cannot be opened");
    return std::nullopt;
  }
  const std::streamoff size = file.tellg();
  if (size < 0 || uint64_t(size) > MAX_SIZE) {
    refuse(whyNot, path + ": not a readable archive size");
    return std::nullopt;
  }
  Data bytes(static_cast<size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
    refuse(whyNot, path + ": read failed");
    return std::nullopt;
  }
  std::string reason;
  std::optional<Value> root = unarchive(bytes, &reason);
  if (!root) refuse(whyNot, path + ": " + reason);
  return root;
}

}  // namespace host
