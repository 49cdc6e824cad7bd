// Helpers for the parse-tree tests: markup loaded in either encoding, trees written as a
// compact outline that a test compares with one string.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tessera/internal/parsetree.h"

namespace pttest {

class OpenPlatform : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(PlatformOpen(), kTSNoError); }
};

inline std::string Narrow(const void* s, bool wide) {
    if (!s) return "";
    if (!wide) return static_cast<const char*>(s);
    const auto* u = static_cast<const UString*>(s);
    std::string out(U2CStringByteCount(u) + 1, '\0');
    U2CStringCopySafe(out.data(), u, uint32_t(out.size()), kUnicodeNoLimit);
    out.resize(std::strlen(out.c_str()));
    return out;
}

inline std::u16string Wide(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out.push_back(char16_t(Char8_2UnicodePoint(c)));
    return out;
}

// Normalised UTF-16 markup (the Unicode tag first) for 8-bit test text.
inline Indirect Utf16Buffer(const std::string& text) {
    std::u16string units = u"\xFEFF" + Wide(text);
    return IndirectInitialize(units.data(), uint32_t(units.size() * 2));
}

inline Indirect Utf16Buffer(const std::u16string& text) {
    std::u16string units = u"\xFEFF" + text;
    return IndirectInitialize(units.data(), uint32_t(units.size() * 2));
}

// The attributes of an element as {A=1,B=}.
inline std::string Attributes(const PT_ParseTree* node) {
    std::string out;
    auto* hash = static_cast<Hash*>(node->data);
    for (uint32_t i = 0; hash; ++i) {
        const void* key = nullptr;
        const void* value = nullptr;
        if (node->unicode) {
            if (!HashIndexUnicode(hash, i, reinterpret_cast<const uint16_t**>(&key),
                                  reinterpret_cast<const uint16_t**>(&value)))
                break;
        } else if (!HashIndex(hash, i, reinterpret_cast<const char**>(&key),
                              reinterpret_cast<const char**>(&value))) {
            break;
        }
        out += (out.empty() ? "{" : ",") + Narrow(key, node->unicode) + "=" +
               Narrow(value, node->unicode);
    }
    return out.empty() ? out : out + "}";
}

// Text 'x', raw raw'x', comment !x, bare ~[...], element NAME{attrs}[children], empty
// element NAME{attrs}/, special ?NAME[...]; siblings separated by blanks.
inline std::string Outline(const PT_ParseTree* node) {
    std::string out;
    for (; node; node = node->next) {
        if (!out.empty()) out += ' ';
        const std::string data = node->kind < 0 ? Narrow(node->data, node->unicode) : "";
        switch (node->kind) {
            case PT_KIND_TEXT: out += "'" + data + "'"; break;
            case PT_KIND_RAW: out += "raw'" + data + "'"; break;
            case PT_KIND_COMMENT: out += "!" + data; break;
            case PT_KIND_BARE: out += "~[" + Outline(node->child) + "]"; break;
            default:
                if (node->kind > PT_KIND_ELEMENT) out += char(node->kind);
                out += Narrow(node->name, node->unicode) + Attributes(node);
                if (node->kind == PT_KIND_EMPTY && !node->child)
                    out += "/";
                else
                    out += "[" + Outline(node->child) + "]";
        }
    }
    return out;
}

// Checks that the nodes of a tree are numbered 1, 2, ... in preorder and that GetNext and
// GetParent agree with the links.
inline void ExpectConsistent(PT_ParseTree* tree) {
    uint32_t number = 0;
    PT_ParseTree* previous = nullptr;
    // Walk with an explicit stack: (node, parent) pairs in preorder.
    std::vector<std::pair<PT_ParseTree*, PT_ParseTree*>> stack;
    for (PT_ParseTree* n = tree; n; n = n->next) stack.insert(stack.begin(), {n, nullptr});
    std::vector<std::pair<PT_ParseTree*, PT_ParseTree*>> order;
    while (!stack.empty()) {
        auto [n, p] = stack.back();
        stack.pop_back();
        order.push_back({n, p});
        std::vector<PT_ParseTree*> kids;
        for (PT_ParseTree* c = n->child; c; c = c->next) kids.push_back(c);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, n});
    }
    for (auto [n, p] : order) {
        ASSERT_EQ(n->number, ++number);
        ASSERT_EQ(PT_ParseTreeGetParent(tree, n), p);
        if (previous) ASSERT_EQ(PT_ParseTreeGetNext(tree, previous), n);
        previous = n;
    }
    if (previous) ASSERT_EQ(PT_ParseTreeGetNext(tree, previous), nullptr);
}

// A tree loaded with the interface tool's lists, and its error log.
struct Loaded {
    PT_ParseTree* tree = nullptr;
    Indirect errors = IndirectAllocate(0);
    TSError result = 0;

    Loaded(const std::string& text, bool wide) {
        Indirect buffer = wide ? Utf16Buffer(text)
                               : IndirectInitialize(text.data(), uint32_t(text.size()));
        result = PT_ParseTreeLoad(buffer, PT_RAW_ELEMENTS, PT_EMPTY_ELEMENTS, errors, &tree);
        IndirectDeallocate(buffer);
    }
    ~Loaded() {
        PT_ParseTreeDispose(tree);
        IndirectDeallocate(errors);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    size_t ErrorCount() const { return IndirectGetSize(errors) / sizeof(PT_ParseError); }
    const PT_ParseError& Error(size_t i) const {
        return reinterpret_cast<const PT_ParseError*>(*errors)[i];
    }
};

}  // namespace pttest
