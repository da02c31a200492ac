// Builds a tree of tables from the input, writes it as Lua table text and reads the text back. The
// writer may refuse what the text cannot carry; whatever it writes must read back with every
// string-keyed number, string and boolean as it was.
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <lua.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const int MAX_DEPTH = 5;

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size), m_at(0) {}
  uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }
  bool done() const { return m_at >= m_size; }

  void pushString(lua_State* lua) {
    char text[16];
    size_t length = next() % sizeof text;
    bool nameLike = next() & 1;
    for (size_t i = 0; i < length; ++i) {
      uint8_t c = next();
      text[i] = nameLike ? "abcdefghijklmnopqrstuvwxyz_0123456789"[c % 37] : static_cast<char>(c);
    }
    lua_pushlstring(lua, text, length);
  }

  float number() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | next();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return (bits >> 31) & 1 ? value : static_cast<float>(static_cast<int32_t>(bits) % 100000);
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at;
};

// Fills the table on top of the stack; the root stays at stack slot root for self-references.
void fill(lua_State* lua, Bytes& bytes, int root, int depth) {
  int entries = bytes.next() % 8;
  for (int i = 0; i < entries && !bytes.done(); ++i) {
    uint8_t kinds = bytes.next();
    if (kinds & 1)
      bytes.pushString(lua);
    else
      lua_pushnumber(lua, kinds >> 4);
    switch ((kinds >> 1) % 5) {
      case 0:
        lua_pushnumber(lua, bytes.number());
        break;
      case 1:
        bytes.pushString(lua);
        break;
      case 2:
        lua_pushboolean(lua, kinds & 0x80);
        break;
      case 3:
        lua_newtable(lua);
        if (depth < MAX_DEPTH) fill(lua, bytes, root, depth + 1);
        break;
      default:
        lua_pushvalue(lua, root);
    }
    lua_rawset(lua, -3);
  }
}

const char SAME[] =
    "function same(a, b)\n"
    "  for k, v in pairs(a) do\n"
    "    if type(k) == 'string' and k ~= '_G' then\n"
    "      local w = b[k]\n"
    "      if type(v) == 'table' then\n"
    "        if type(w) ~= 'table' or not same(v, w) then return false end\n"
    "      elseif v ~= v then\n"
    "        if w == w then return false end\n"
    "      elseif v ~= w then\n"
    "        return false\n"
    "      end\n"
    "    end\n"
    "  end\n"
    "  return true\n"
    "end\n";

bool same(lua::LuaState& state, const lua::LuaTable& a, const lua::LuaTable& b) {
  lua::LuaStackRestore guard(&state);
  state.globals().pushMember("same");
  lua::LuaState::pushTable(state.interpreter(), &a);
  lua::LuaState::pushTable(state.interpreter(), &b);
  state.call(2, 1);
  return lua_toboolean(state.interpreter(), -1) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua::LuaState state;
  io::ByteArrayInputStream helpers(SAME, sizeof SAME - 1);
  state.compile(&helpers, helpers.available(), "same", nullptr);

  lua::LuaTable original(&state);
  {
    lua::LuaStackRestore guard(&state);
    lua::LuaState::pushTable(state.interpreter(), &original);
    Bytes bytes(data, size);
    fill(state.interpreter(), bytes, state.top(), 0);
  }

  io::ByteArrayOutputStream out;
  try {
    original.write(&out, 0, false);
  } catch (const lua::LuaException&) {
    return 0;  // content the text cannot carry
  }

  lua::LuaTable back(&state);
  try {
    io::ByteArrayInputStream in(out.toByteArray().data(), out.toByteArray().size());
    back.read(&in);
  } catch (const lua::LuaException&) {
    std::abort();  // written text that does not read back
  }
  if (!same(state, original, back)) std::abort();
  return 0;
}
