// The IDEA test's cipher and timed pass, for the unit tests: known answers,
// round trips and the entry's failure paths.
#pragma once

#include <cstdint>

constexpr int idea_key_words = 8;
constexpr int idea_subkey_count = 52;
constexpr uint32_t idea_block_bytes = 8;

// Product modulo 65537 of two words, where the word 0 stands for 65536.
uint16_t idea_mul(uint16_t a, uint16_t b);
// Inverse modulo 65537 under the same reading of 0; 0 and 1 are their own.
uint16_t idea_mul_inverse(uint16_t x);

// user_key: 8 words, word 0 the most significant; subkeys: 52 words.
void idea_encrypt_key_schedule(const uint16_t* user_key, uint16_t* subkeys);
void idea_decrypt_key_schedule(const uint16_t* encrypt_subkeys, uint16_t* decrypt_subkeys);

// One 8-byte block of four little-endian words; input and output do not overlap.
void idea_cipher_block(const uint8_t* input, uint8_t* output, const uint16_t* subkeys);

// Encrypts plain into cipher and decrypts that into decrypted, loops times
// over the n bytes (a multiple of 8). Returns the ticks it took.
uint32_t idea_pass(const uint8_t* plain, uint8_t* cipher, uint8_t* decrypted, uint32_t n,
                   uint32_t loops, const uint16_t* encrypt_subkeys,
                   const uint16_t* decrypt_subkeys);

// Self-check: the decrypted buffer equals the plain text.
bool idea_round_trip_holds(const uint8_t* plain, const uint8_t* decrypted, uint32_t n);
