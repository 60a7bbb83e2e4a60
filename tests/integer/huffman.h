// The Huffman test's text generator, code tree and timed pass, for the unit
// tests: tree shape, bit order, round trips and the entry's failure paths.
#pragma once

#include <array>
#include <cstdint>

// One node of the code tree. Nodes 0 to 255 are the leaves, indexed by their
// byte value; inner nodes follow from 256 in the order they are made.
struct HuffNode {
    uint8_t symbol;   // a leaf's byte value; 0 in inner nodes
    float frequency;  // relative frequency, or the sum of the children's
    int32_t parent;   // a node index, or one of the markers below
    int32_t left;     // child of code bit 0; -1 in a leaf
    int32_t right;    // child of code bit 1; -1 in a leaf
};

constexpr int32_t huffman_leaf_unjoined = -1;
constexpr int32_t huffman_inner_unjoined = -2;  // at the end, only the root
constexpr int32_t huffman_not_in_tree = 32000;  // frequency 0
constexpr int huffman_leaf_count = 256;
constexpr int huffman_node_count = 512;

// The tree block of the running entry; null outside a run.
extern HuffNode* huffman_tree;

extern const std::array<const char*, 50> word_catalogue;

// Writes exactly length bytes of lines, each ending in a newline, no zero.
void make_text_block(char* buffer, uint32_t length, uint16_t max_line);
// Writes exactly n (at least 2) characters of blank-separated words.
void append_text_line(char* dest, int32_t n);

// Counts, builds the tree, compresses and decompresses the first n bytes of
// text, loops times. Returns the ticks it took.
uint32_t huffman_pass(const char* text, uint8_t* compressed, char* decompressed, uint32_t n,
                      uint32_t loops, HuffNode* tree);

// Bit position k is bit k mod 8 (0 the least significant) of byte k / 8.
void put_code_bit(uint8_t* buffer, uint32_t position, char bit);
int get_code_bit(const uint8_t* buffer, uint32_t position);

// Self-check: the decompressed bytes equal the text, terminating zero included.
bool huffman_round_trip_holds(const char* text, const char* decompressed, uint32_t n);
