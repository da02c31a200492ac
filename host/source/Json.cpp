#include <host/Json.h>

#include "ValueCodec.h"

namespace host {

namespace {

using nlohmann::json;

// nlohmann's builder of its model, refusing a container before it is made when it would lie
// deeper than the bound, and a malformed text with its place alone.
class BoundedDocumentBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  BoundedDocumentBuilder(json& document, int maxDepth)
      : json_sax_dom_parser(document, false), m_maxDepth(maxDepth) {}

  bool start_object(size_t size) { return enter() && json_sax_dom_parser::start_object(size); }
  bool start_array(size_t size) { return enter() && json_sax_dom_parser::start_array(size); }
  bool end_object() {
    --m_depth;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --m_depth;
    return json_sax_dom_parser::end_array();
  }
  // Names the two faults an editor does not show (a number such as 1e400, a byte of another
  // encoding), and never repeats the reader's message, which quotes the text.
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& error) {
    if (error.id == NUMBER_OVERFLOW) return refuse("a number too large for a double", position);
    if (std::string_view(error.what()).find(ILL_FORMED_UTF8) != std::string_view::npos)
      return refuse("not UTF-8", position);
    return malformed(position);
  }
  bool malformed(size_t position) { return refuse("not well-formed JSON", position); }

  const std::string& whyNot() const { return m_whyNot; }

 private:
  // nlohmann's out_of_range error for a number beyond a double, and its lexer's words for a byte
  // that is no UTF-8.
  static constexpr int NUMBER_OVERFLOW = 406;
  static constexpr std::string_view ILL_FORMED_UTF8 = "ill-formed UTF-8 byte";

  const int m_maxDepth;
  int m_depth = 0;
  std::string m_whyNot;

  bool refuse(const char* reason, size_t position) {
    m_whyNot = std::string(reason) + " (byte " + std::to_string(position) + ")";
    return false;
  }

  bool enter() {
    if (m_depth == m_maxDepth) {
      m_whyNot = "nested deeper than " + std::to_string(m_maxDepth);
      return false;
    }
    ++m_depth;
    return true;
  }
};

}  // namespace

std::optional<Value> parseJson(std::string_view text, std::string* whyNot) {
  return codec::read(reinterpret_cast<const uint8_t*>(text.data()), text.size(), codec::Format::JSON, whyNot);
}

bool parseJsonMembers(std::string_view text, const MemberSlots& members, std::string* whyNot) {
  return codec::readMembers(reinterpret_cast<const uint8_t*>(text.data()), text.size(), codec::Format::JSON,
                            members, whyNot);
}

std::optional<json> parseJsonDocument(std::string_view text, int maxDepth, std::string* whyNot) {
  json document;
  BoundedDocumentBuilder builder(document, maxDepth);
  // The reader takes a zero byte for the end of the text, which JSON allows nowhere.
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos)
    builder.malformed(zero);
  else if (json::sax_parse(text, &builder))
    return document;
  if (whyNot) *whyNot = builder.whyNot();
  return std::nullopt;
}

std::optional<std::string> writeJson(const Value& value, std::string* whyNot) {
  std::optional<nlohmann::json> document = codec::toJson(value, codec::Format::JSON, whyNot);
  if (!document) return std::nullopt;
  return document->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace host
