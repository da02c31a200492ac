/*
 * Decodes a Huffman stream of 16-bit symbols with a canonical code, so that code lengths and
 * symbols are enough to rebuild it. readTree takes the tables from the front of the data: a record
 * count, records of length and count, then the symbols in order of length. It assigns codes, links
 * the leaves into a tree and returns where the tables end, and decompress continues there with a
 * bit count and the bits. Nodes live in m_pool, which the next readTree reuses, so an earlier tree
 * does not survive it.
 */
#include <io/DataCorruptedException.h>
#include <lang/Huffman16.h>

#include <algorithm>

namespace lang {

namespace {

[[noreturn]] void throwCorrupted(const Format& msg) {
  throwError(io::DataCorruptedException(msg));
}

// True when value needs no more than the given number of bits.
bool fitsInBits(uint64_t value, int bits) {
  // The test for 64 comes first because shifting a 64-bit value by 64 is undefined.
  return bits >= 64 || (value >> bits) == 0;
}

// The three-bit code 110 becomes 011.
uint64_t reverseBits(uint64_t value, int bits) {
  uint64_t reversed = 0;
  for (int b = 0; b < bits; ++b) reversed |= ((value >> b) & 1) << (bits - 1 - b);
  return reversed;
}

int nextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

// Little-endian reader that refuses every field reaching past the stream's end.
class Huffman16::Input {
 public:
  Input(const unsigned char* data, int size, int position)
      : m_data(data), m_size(size < 0 ? 0 : size), m_position(position) {}

  void require(int64_t count) const {
    // Compares with the bytes left instead of adding count to the position, so a large count
    // cannot overflow.
    if (count > m_size - m_position)
      throwCorrupted(Format("Huffman stream of {0} bytes truncated: {1} bytes needed at offset {2}", m_size,
                            static_cast<double>(count), m_position));
  }

  unsigned readUnsigned(int bytes) {
    require(bytes);
    unsigned value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<unsigned>(m_data[m_position + i]) << (8 * i);
    m_position += bytes;
    return value;
  }

  const unsigned char* current() const { return m_data + m_position; }
  int position() const { return m_position; }

 private:
  const unsigned char* m_data;
  int m_size;
  int m_position;
};

Huffman16::Huffman16() : m_root(nullptr), m_poolLimit(0), m_poolUsed(0) {}

void Huffman16::decompress(const unsigned char* data, int size, unsigned short* out, int outCount) {
  Input in(data, size, readTree(data, size));
  const uint32_t bitCount = in.readUnsigned(4);
  // The sum is formed in 64 bits so that a bit count near the 32-bit limit cannot wrap; 9 bits
  // need 2 bytes. With this checked, the loop below stays within the data.
  in.require((static_cast<int64_t>(bitCount) + 7) / 8);
  const unsigned char* bits = in.current();

  const HuffmanNode16* node = m_root;
  int written = 0;
  // Whichever runs out first ends the loop; when it is the bits, the rest of out keeps its former
  // content.
  for (uint32_t i = 0; i < bitCount && written < outCount; ++i) {
    // Bits are taken from the lowest of each byte upwards: bit 10 is bit 2 of byte 1.
    node = ((bits[i >> 3] >> (i & 7)) & 1) ? node->right : node->left;
    if (!node) throwCorrupted(Format("Huffman stream takes a branch missing from its code at bit {0}", i));
    if (node->symbol >= 0) {
      out[written++] = static_cast<unsigned short>(node->symbol);
      node = m_root;
    }
  }
}

int Huffman16::readTree(const unsigned char* data, int size) {
  m_root = nullptr;
  m_leaves.clear();
  m_levelCounts.clear();
  Input in(data, size, 0);
  readLevelCounts(in);
  readLeaves(in);
  assignCodes(m_leaves);
  buildTree();
  return in.position();
}

void Huffman16::readLevelCounts(Input& in) {
  const int records = in.readUnsigned(1);
  for (int r = 0; r < records; ++r) {
    const int length = in.readUnsigned(1);
    const int count = in.readUnsigned(2);
    if (length >= m_levelCounts.size()) m_levelCounts.resize(length + 1, 0);
    m_levelCounts[length] = count;  // a later record for the same length wins
  }
}

void Huffman16::readLeaves(Input& in) {
  int symbolCount = 0;
  // At most 255 records of at most 65535 symbols each, so the sum fits an int.
  for (int count : m_levelCounts) symbolCount += count;
  in.require(2 * static_cast<int64_t>(symbolCount));  // before sizing anything from the counts
  resetPool(symbolCount);
  m_leaves.resize(symbolCount);
  int index = 0;
  for (int length = 0; length < m_levelCounts.size(); ++length) {
    for (int k = 0; k < m_levelCounts[length]; ++k) {
      HuffmanNode16* leaf = newNode();
      leaf->level = length;
      leaf->symbol = static_cast<int>(in.readUnsigned(2));
      m_leaves[index++] = leaf;
    }
  }
}

// A complete code of n leaves needs 2n - 1 nodes. The pool is sized from the symbols actually
// present, so a table that repeats a length cannot make it grow beyond what its data can use.
void Huffman16::resetPool(int symbolCount) {
  const int nodes = symbolCount <= 1 ? 2 : 2 * nextPowerOfTwo(symbolCount);
  // Growing may move the nodes, so this has to happen before newNode hands out pointers into the
  // pool.
  if (m_pool.size() < nodes) m_pool.resize(nodes);
  m_poolLimit = nodes;
  m_poolUsed = 0;
}

Huffman16::HuffmanNode16* Huffman16::newNode() {
  // Codes that leave many branches unused end here. A single symbol of length 3 has a pool of 2,
  // taken by its leaf and the root, and the first inner node is refused.
  if (m_poolUsed >= m_poolLimit)
    throwCorrupted(Format("Huffman code table needs more than {0} tree nodes", m_poolLimit));
  HuffmanNode16* node = &m_pool[m_poolUsed++];
  *node = HuffmanNode16();
  return node;
}

void Huffman16::assignCodes(Array<HuffmanNode16*>& leaves) {
  // The length stands above the 16 bits of the symbol, so that keys rank by length first and by
  // symbol within a length.
  for (HuffmanNode16* leaf : leaves) leaf->key = leaf->level * 65536 + leaf->symbol;
  std::sort(leaves.begin(), leaves.end(), HuffmanNodeSorter16());
  getLevelCounts(leaves, m_levelCounts);
  // A zero-length first code makes a one-symbol table; the other leaves are never placed.
  if (leaves.isEmpty() || leaves[0]->level == 0) return;

  uint64_t code = 0;
  for (int i = 0; i < leaves.size(); ++i) {
    const int length = leaves[i]->level;
    if (length > 64) throwCorrupted(Format("Huffman code length {0} is too long", length));
    if (i > 0) {
      const int previousLength = leaves[i - 1]->level;
      // Running out of codes of the previous length means the table is over-subscribed.
      if (code == UINT64_MAX || !fitsInBits(code + 1, previousLength))
        throwCorrupted(Format("Huffman code table has more codes than its lengths allow"));
      // Lengths 1, 2, 2 get the codes 0, 10 and 11: one is added, then zeros fill up to the new
      // length. A third code of length 2 would be 100, which the check above rejects.
      code = (code + 1) << (length - previousLength);
    }
    // Stored reversed, so that bit 0 is the first branch from the root, the order in which
    // hangLeaf walks.
    leaves[i]->code = reverseBits(code, length);
  }
}

void Huffman16::getLevelCounts(const Array<HuffmanNode16*>& leaves, Array<int>& counts) {
  counts.clear();
  for (const HuffmanNode16* leaf : leaves) {
    if (leaf->level >= counts.size()) counts.resize(leaf->level + 1, 0);
    ++counts[leaf->level];
  }
}

void Huffman16::buildTree() {
  m_root = newNode();
  if (!m_leaves.isEmpty() && m_leaves[0]->level == 0) {
    // The only symbol hangs on the left, so each 0 bit yields it and a 1 bit is an error in
    // decompress.
    m_root->left = m_leaves[0];
  } else {
    for (HuffmanNode16* leaf : m_leaves) hangLeaf(leaf);
  }
  // Runs last because it overwrites level, from which hangLeaf takes the code length.
  updateDepth(m_root, 0);
}

// Canonical codes are prefix-free, so the walk only ever meets inner nodes or free branches.
void Huffman16::hangLeaf(HuffmanNode16* leaf) {
  HuffmanNode16* node = m_root;
  for (int b = 0; b < leaf->level; ++b) {
    // A reference to the child pointer itself, so that assigning it links the leaf or new inner
    // node into the tree.
    HuffmanNode16*& branch = ((leaf->code >> b) & 1) ? node->right : node->left;
    if (b == leaf->level - 1) {
      branch = leaf;
    } else {
      if (!branch) branch = newNode();
      node = branch;
    }
  }
}

int Huffman16::getDepth(const HuffmanNode16* node) {
  return node ? node->height : 0;
}

void Huffman16::updateDepth(HuffmanNode16* node, int level) {
  node->level = level;
  for (HuffmanNode16* child : {node->left, node->right}) {
    if (!child) continue;
    child->parent = node;
    updateDepth(child, level + 1);
  }
  // Children are finished first, so their heights are ready; a leaf gets 1. The recursion is no
  // deeper than the longest code, at most 64 levels below the root.
  node->height = 1 + std::max(getDepth(node->left), getDepth(node->right));
}

}  // namespace lang
