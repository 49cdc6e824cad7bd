// Entity and escape coding of markup texts, shared by the loader, the writer and the public
// PT_ParseDecode and PT_ParseEncode. Unit is uint8_t (8-bit text) or uint16_t (UTF-16).
#ifndef TESSERA_INTERFACE_MARKUP_CODEC_H
#define TESSERA_INTERFACE_MARKUP_CODEC_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pt {

// Decodes count units in place and returns the decoded length (never longer).
template <typename Unit>
size_t Decode(Unit* text, size_t count, bool url);

// Options of Encode.
struct EncodeMode {
    bool url = false;
    bool whiteSpace = false;
    bool quotes = false;
};

// Appends the encoded form of count units to out.
template <typename Unit>
void Encode(const Unit* text, size_t count, EncodeMode mode, std::vector<Unit>& out);

}  // namespace pt

#endif
