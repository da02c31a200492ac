#ifndef CIPHER_H
#define CIPHER_H

#include <lang/Array.h>

// The cipher of the game's data files and the player's saves: AES-256 in CBC mode with PKCS#7
// padding and an all-zero initialisation vector. A key shorter than 32 bytes acts as if padded
// with zero bytes; bytes past the 32nd are ignored. Both return false when the cipher fails (for
// decrypt: the padding of the last block is not valid); then out's bytes are undefined.
bool encrypt(const lang::Array<unsigned char>& key, const lang::Array<unsigned char>& in,
             lang::Array<unsigned char>& out);
bool decrypt(const lang::Array<unsigned char>& key, const lang::Array<unsigned char>& in,
             lang::Array<unsigned char>& out);

#endif
