#ifndef LANG_HUFFMAN16_H
#define LANG_HUFFMAN16_H

#include <lang/Array.h>

#include <cstdint>

namespace lang {

// Decoder of 16-bit symbol streams packed with a canonical Huffman code. A stream carries its own
// code table (little-endian): a record count N; N records of code length (uint8) and symbol count
// (uint16); the symbols of every length in increasing length order (uint16 each); the bit count
// (uint32) and the bits, lowest bit of each byte first. A malformed stream throws
// io::DataCorruptedException; nothing is read or written outside the given buffers.
class Huffman16 {
 public:
  struct HuffmanNode16 {
    HuffmanNode16* left = nullptr;
    HuffmanNode16* right = nullptr;
    HuffmanNode16* parent = nullptr;
    int symbol = -1;  // -1 for an inner node
    // The code with its bits reversed: bit 0 is the first branch taken from the root.
    uint64_t code = 0;
    int level = 0;   // code length of a leaf; distance from the root once the tree is built
    int height = 0;  // height of the subtree, a leaf counting 1
    int key = 0;     // code length * 65536 + symbol
  };

  struct HuffmanNodeSorter16 {
    bool operator()(const HuffmanNode16* a, const HuffmanNode16* b) const { return a->key < b->key; }
  };

  Huffman16();
  Huffman16(const Huffman16&) = delete;
  Huffman16& operator=(const Huffman16&) = delete;

  // Decodes the whole stream of size bytes, writing at most outCount symbols to out.
  void decompress(const unsigned char* data, int size, unsigned short* out, int outCount);

  // Reads the code table and builds the tree; returns the bytes the table took.
  int readTree(const unsigned char* data, int size);
  // Sorts the leaves by (length, symbol) and gives them their canonical codes.
  void assignCodes(Array<HuffmanNode16*>& leaves);
  // counts[L] becomes the number of leaves of code length L.
  static void getLevelCounts(const Array<HuffmanNode16*>& leaves, Array<int>& counts);
  // Height of the subtree under node; 0 for none.
  static int getDepth(const HuffmanNode16* node);
  // Sets parent links, levels and heights below node, which stands at the given level.
  static void updateDepth(HuffmanNode16* node, int level);

  const HuffmanNode16* root() const { return m_root; }

 private:
  class Input;

  Array<HuffmanNode16*> m_leaves;
  HuffmanNode16* m_root;
  Array<int> m_levelCounts;
  Array<HuffmanNode16> m_pool;
  int m_poolLimit;  // nodes the current table may take from the pool
  int m_poolUsed;

  void readLevelCounts(Input& in);
  void readLeaves(Input& in);
  void resetPool(int symbolCount);
  HuffmanNode16* newNode();
  void buildTree();
  void hangLeaf(HuffmanNode16* leaf);
};

}  // namespace lang

#endif
