// Reading and writing the style-run stream and style table entries.
#include "display/text/style_stream.h"

namespace stylestream {

// Attribute values in runs point into stream and are not copied, so the stream's bytes must stay
// alive and unchanged for as long as runs is used. After a false result, runs may still hold the
// runs read before the bad one.
bool Read(const uint8_t* stream, size_t size, std::vector<Run>* runs) {
    runs->clear();
    if (!stream || size < kHeaderSize) return false;
    const uint32_t count = Get<uint32_t>(stream + 14);
    size_t at = Get<uint32_t>(stream + 18);
    // From here on at never exceeds size, so each size - at below stays at zero or above and
    // cannot wrap.
    if (at < kHeaderSize || at > size) return false;
    for (uint32_t r = 0; r < count; ++r) {
        if (size - at < kRunHeaderSize) return false;
        Run run;
        run.length = Get<uint32_t>(stream + at);
        const uint64_t block = Get<uint32_t>(stream + at + 4);
        at += kRunHeaderSize;
        // The block size is compared with what is left instead of being added to at, so a huge
        // value from the stream cannot overflow the check.
        if (block > size - at) return false;
        const uint8_t* p = stream + at;
        const size_t end = size_t(block);
        // Moving at past the whole block now makes the next run start at the block's stated end,
        // even if the attributes fill less of it.
        at += end;
        if (end != 0) {  // a block of no bytes has no attributes
            if (end < kBlockHeaderSize) return false;
            const uint32_t attributes = Get<uint32_t>(p + 2);
            size_t in = kBlockHeaderSize;
            for (uint32_t a = 0; a < attributes; ++a) {
                // in never passes end, so the subtraction cannot wrap, and an attribute count too
                // large for the block fails here once its bytes run out.
                if (end - in < kAttributeHeaderSize) return false;
                Attribute attribute;
                attribute.tag = Get<uint32_t>(p + in);
                attribute.size = Get<uint32_t>(p + in + 4);
                in += kAttributeHeaderSize;
                if (attribute.size > end - in) return false;
                attribute.value = p + in;
                in += attribute.size;
                run.attributes.push_back(attribute);
            }
        }
        runs->push_back(std::move(run));
    }
    return true;
}

std::string NewStream() {
    std::string stream;
    Put<uint16_t>(&stream, 0);
    Put<uint32_t>(&stream, 0);  // text length
    Put<uint32_t>(&stream, 0);
    Put<uint32_t>(&stream, 0);
    Put<uint32_t>(&stream, 0);  // run count
    Put<uint32_t>(&stream, uint32_t(kHeaderSize));
    Put<uint16_t>(&stream, 0);
    return stream;
}

// The stream must already begin with the header from NewStream, since its totals are patched in
// place. One attribute with a 1-byte value gives a block of 14 + 8 + 1 = 23 bytes, and the run
// takes 31 with its own header.
void AppendRun(std::string* stream, uint32_t length, const std::vector<Attribute>& attributes) {
    size_t block = kBlockHeaderSize;
    for (const Attribute& a : attributes) block += kAttributeHeaderSize + a.size;
    Put<uint32_t>(stream, length);
    Put<uint32_t>(stream, uint32_t(block));
    Put<uint16_t>(stream, 0);
    Put<uint32_t>(stream, uint32_t(attributes.size()));
    Put<uint32_t>(stream, 0);
    Put<uint32_t>(stream, 0);
    for (const Attribute& a : attributes) {
        Put<uint32_t>(stream, a.tag);
        Put<uint32_t>(stream, a.size);
        stream->append(reinterpret_cast<const char*>(a.value), a.size);
    }
    // Adds to the text length at offset 2, then to the run count at offset 14. The data pointer is
    // fetched here, after the appends, because growing the string can move its bytes.
    PutAt<uint32_t>(stream, 2, Get<uint32_t>(reinterpret_cast<const uint8_t*>(stream->data()) + 2) + length);
    PutAt<uint32_t>(stream, 14, Get<uint32_t>(reinterpret_cast<const uint8_t*>(stream->data()) + 14) + 1);
}

void PutEntry(std::string* table, const Entry& e) {
    Put<int32_t>(table, e.start);
    Put<int16_t>(table, e.height);
    Put<int16_t>(table, e.ascent);
    Put<int16_t>(table, e.font);
    Put<uint8_t>(table, e.face);
    // This filler byte at offset 11 keeps the size at offset 12, where GetEntry reads it.
    Put<uint8_t>(table, 0);
    Put<int16_t>(table, e.size);
    Put<uint16_t>(table, e.red);
    Put<uint16_t>(table, e.green);
    Put<uint16_t>(table, e.blue);
}

// The caller must make sure that 20 bytes can be read at p. They need no alignment, since Get
// copies them out.
Entry GetEntry(const uint8_t* p) {
    Entry e;
    e.start = Get<int32_t>(p);
    e.height = Get<int16_t>(p + 4);
    e.ascent = Get<int16_t>(p + 6);
    e.font = Get<int16_t>(p + 8);
    e.face = p[10];
    e.size = Get<int16_t>(p + 12);
    e.red = Get<uint16_t>(p + 14);
    e.green = Get<uint16_t>(p + 16);
    e.blue = Get<uint16_t>(p + 18);
    return e;
}

}  // namespace stylestream
