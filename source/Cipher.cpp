#include "Cipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

const int KEY_SIZE = 32;
const int BLOCK_SIZE = 16;

enum class Direction { DECRYPT = 0, ENCRYPT = 1 };

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// AES-256-CBC with PKCS#7 padding and a zero initialisation vector, in one pass over in. out is
// sized for the worst case first (one block more than in) and cut to what the cipher produced.
bool crypt(Direction direction, const lang::Array<unsigned char>& key, const lang::Array<unsigned char>& in,
           lang::Array<unsigned char>& out) {
  unsigned char keyBlock[KEY_SIZE] = {};
  std::copy_n(key.data(), std::min(key.size(), KEY_SIZE), keyBlock);
  const unsigned char iv[BLOCK_SIZE] = {};

  if (in.size() > INT_MAX - BLOCK_SIZE) return false;
  out.resize(in.size() + BLOCK_SIZE);

  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  int updated = 0;
  int finished = 0;
  const bool done = context &&
                    EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyBlock, iv,
                                      static_cast<int>(direction)) == 1 &&
                    EVP_CipherUpdate(context.get(), out.data(), &updated, in.data(), in.size()) == 1 &&
                    EVP_CipherFinal_ex(context.get(), out.data() + updated, &finished) == 1;
  OPENSSL_cleanse(keyBlock, sizeof(keyBlock));
  if (!done) return false;
  out.resize(updated + finished);
  return true;
}

}  // namespace

bool encrypt(const lang::Array<unsigned char>& key, const lang::Array<unsigned char>& in,
             lang::Array<unsigned char>& out) {
  return crypt(Direction::ENCRYPT, key, in, out);
}

bool decrypt(const lang::Array<unsigned char>& key, const lang::Array<unsigned char>& in,
             lang::Array<unsigned char>& out) {
  return crypt(Direction::DECRYPT, key, in, out);
}
