/*
 * Turns the bytes of dialog resources into item lists and window templates. Both decoders move a
 * Reader over the caller's bytes, and ask it whether a block fits before they take any of it. They
 * build the result in a local and move it out only at the end, so a refusal at any point leaves
 * the caller with an empty or default value. Texts are copied, so the bytes may go away
 * afterwards.
 */
#include "platform/sys_dialog_items.h"

namespace {

// A cursor over borrowed bytes. The reading methods do not check: Has must have covered their
// bytes first.
struct Reader {
    const uint8_t* p;
    size_t size;
    size_t at = 0;
    // Subtracting from size cannot wrap, since at never passes size; at + n could.
    bool Has(size_t n) const { return n <= size - at; }
    uint8_t U8() { return p[at++]; }
    uint16_t U16() {
        const uint16_t v = uint16_t(p[at] << 8 | p[at + 1]);
        at += 2;
        return v;
    }
    uint32_t U32() {
        // The high half is read in its own statement because the order of two U16 calls within one
        // expression is not fixed.
        const uint32_t hi = U16();
        return hi << 16 | U16();
    }
    Rect ReadRect() {
        Rect r;
        r.top = int16_t(U16());
        r.left = int16_t(U16());
        r.bottom = int16_t(U16());
        r.right = int16_t(U16());
        return r;
    }
};

bool HoldsResourceId(uint8_t type) {
    const uint8_t t = type & 0x7F;
    return t == kSysResControlItem || t == kSysIconItem || t == kSysPictureItem;
}

}  // namespace

bool SysDialogItemsDecode(const void* bytes, size_t size, std::vector<SysDialogItem>* out) {
    out->clear();
    if (!bytes) return false;
    Reader r{static_cast<const uint8_t*>(bytes), size};
    if (!r.Has(2)) return false;
    // The stored number is one less than the count: 2 means three items, and 0xFFFF, read as -1,
    // means an empty list, which is valid. 0x8000 gives -32767 and is refused.
    const int32_t count = int32_t(int16_t(r.U16())) + 1;
    if (count < 0) return false;
    std::vector<SysDialogItem> items;
    for (int32_t i = 0; i < count; ++i) {
        // The fixed part of an item: 4 bytes skipped, 8 of rectangle, the type and the length.
        if (!r.Has(4 + 8 + 2)) return false;
        r.at += 4;
        SysDialogItem item;
        item.bounds = r.ReadRect();
        item.type = r.U8();
        const size_t length = r.U8();
        if (!r.Has(length)) return false;
        if (HoldsResourceId(item.type)) {
            // Data longer than the ID is accepted; the rest is skipped with the length below.
            if (length < 2) return false;
            item.resourceId = int16_t(r.p[r.at] << 8 | r.p[r.at + 1]);
        } else {
            item.text.assign(reinterpret_cast<const char*>(r.p + r.at), length);
        }
        r.at += length;
        // The padding is not part of the length: 5 bytes of text take 6.
        if ((length & 1) && r.Has(1)) r.at += 1;  // the last item may end unpadded
        items.push_back(std::move(item));
    }
    *out = std::move(items);
    return true;
}

bool SysDialogTemplateDecode(const void* bytes, size_t size, SysDialogTemplate* out) {
    *out = SysDialogTemplate{};
    if (!bytes) return false;
    Reader r{static_cast<const uint8_t*>(bytes), size};
    // The 21 bytes up to and including the title's length byte, checked once for all the reads
    // below.
    if (!r.Has(8 + 2 + 4 + 4 + 2 + 1)) return false;
    SysDialogTemplate t;
    t.bounds = r.ReadRect();
    t.procId = int16_t(r.U16());
    t.visible = r.U8() != 0;
    // Each flag takes a 16-bit word, of which only the first byte counts; the second is skipped,
    // here and after goAway.
    r.U8();
    t.goAway = r.U8() != 0;
    r.U8();
    t.refCon = r.U32();
    t.itemsId = int16_t(r.U16());
    const size_t length = r.U8();
    if (!r.Has(length)) return false;
    t.title.assign(reinterpret_cast<const char*>(r.p + r.at), length);
    *out = std::move(t);
    return true;
}
