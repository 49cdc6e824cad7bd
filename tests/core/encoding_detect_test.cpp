// Telling the encoding of a buffer: signatures, first-line declarations and the
// byte statistics over typical text in each 8-bit encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding_samples.h"
#include "support/core_fixtures.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Feeds byte strings to the encoding calls and checks the reported code, name, kind and signature.
// The tests go from Unicode signatures through a declaration in the first line to byte statistics,
// which run only when the caller asks for the kind. Detect asks for it; calls to
// IndirectGetEncoding show the result without statistics. The environment registered here is set
// up by the test framework before the first test runs.
const auto* const kOpen = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);
using tstest::Buffer;

struct Detected {
    uint32_t code;
    std::string name;
    int32_t kind;
    uint32_t signature;
};

// Asks for the kind, so statistics take part in the result. The name is copied into a string
// because the local array ends with the call.
Detected Detect(const std::string& bytes) {
    Buffer b(bytes);
    Detected d{};
    char name[256];
    d.code = _IndirectGetEncoding(b.h, name, &d.kind, &d.signature);
    d.name = name;
    return d;
}

TEST(EncodingSignature, RowsMatchTopDown) {
    struct Case {
        std::string bytes;
        const char* name;  // null: none
        uint32_t code;
        uint32_t signature;
    };
    // A one-byte string holding zero. Joining it with + keeps the zeros, where a plain literal
    // would be cut at the first one.
    const std::string z(1, '\0');
    // The order of the rules shows where patterns overlap: FF FE 00 00 is taken as UTF-16, so the
    // two-byte mark wins over a four-byte reading. A lone "<" and zero gives UTF-32, while "<",
    // zero, "?", zero gives UTF-16.
    const Case cases[] = {
        {"\xEF\xBB\xBF", "UTF-8", kEncodingUTF8, kSignatureUTF8},
        {"\xEF\xBB\x41", nullptr, kEncodingUnknown, kSignatureNone},
        {"\xFE\xFF", "UTF-16", kEncodingUTF16, kSignatureUTF16BE},
        {"\xFF\xFE" + z + z, "UTF-16", kEncodingUTF16, kSignatureUTF16LE},
        {z + z + "\xFE\xFF", "UTF-32", kEncodingUTF32, kSignatureUTF32BE},
        {z + z + "\xFF\xFE", "UTF-32", kEncodingUTF32, kSignatureUTF32BESwapped},
        {z + z + z + "<", "UTF-32", kEncodingUTF32, kSignatureUTF32BE},
        {z + z + "<" + z, "UTF-32", kEncodingUTF32, kSignatureUTF32BESwapped},
        {z + "<" + z + z, "UTF-32", kEncodingUTF32, kSignatureUTF32LESwapped},
        {z + "<" + z + "?", "UTF-16", kEncodingUTF16, kSignatureUTF16BE},
        {"<" + z + z + z, "UTF-32", kEncodingUTF32, kSignatureUTF32LE},
        {"<" + z, "UTF-32", kEncodingUTF32, kSignatureUTF32LE},  // padded with zeros
        {"<" + z + "?" + z, "UTF-16", kEncodingUTF16, kSignatureUTF16LE},
        {"<?xml", nullptr, kEncodingUnknown, kSignatureNone},
        {"", nullptr, kEncodingUnknown, kSignatureNone},
    };
    for (const Case& c : cases) {
        Buffer b(c.bytes);
        uint32_t code = 1, signature = 1;
        const char* name = _IndirectGetUnicodeEncoding(b.h, &code, &signature);
        if (c.name)
            EXPECT_STREQ(name, c.name) << testing::PrintToString(c.bytes);
        else
            EXPECT_EQ(name, nullptr) << testing::PrintToString(c.bytes);
        EXPECT_EQ(code, c.code) << testing::PrintToString(c.bytes);
        EXPECT_EQ(signature, c.signature) << testing::PrintToString(c.bytes);
        // Starts non-empty, so a buffer without a signature proves that the call clears the name.
        char isName[256] = "x";
        EXPECT_EQ(IndirectIsUnicode(b.h, isName), c.name != nullptr);
        EXPECT_STREQ(isName, c.name ? c.name : "");
        // Little-endian UTF-16 is the one Unicode form that counts as normalized, whether a byte
        // order mark or the text pattern revealed it.
        EXPECT_EQ(IndirectIsNormalizedUnicode(b.h), c.signature == kSignatureUTF16LE);
    }
    // A null handle finds nothing, and both output pointers may be null.
    EXPECT_EQ(_IndirectGetUnicodeEncoding(nullptr, nullptr, nullptr), nullptr);
}

TEST(EncodingDetect, EmptyAndUnicode) {
    // With statistics, an empty buffer is 7-bit text; the signature lookup above calls the same
    // buffer unknown.
    Detected d = Detect("");
    EXPECT_EQ(d.code, kEncodingASCII);
    EXPECT_EQ(d.name, "US-ASCII");
    EXPECT_EQ(d.kind, kEncodingKind7Bit);
    d = Detect("\xFE\xFF\x00<");
    EXPECT_EQ(d.code, kEncodingUTF16);
    EXPECT_EQ(d.name, "UTF-16");
    EXPECT_EQ(d.kind, kEncodingKindUnicode);
    EXPECT_EQ(d.signature, kSignatureUTF16BE);
}

TEST(EncodingDetect, FirstLineDeclaration) {
    struct Case {
        std::string text;
        uint32_t code;  // with statistics
        const char* name;
        int32_t kind;
        uint32_t codeWithout;  // without statistics
    };
    // The rows show how a declaration is read: the keyword matches in any case, and blanks around
    // "=" and quotes around the name are skipped. A hyphen belongs to the name but an underscore
    // ends it, so Shift_JIS is reported as "Shift".
    const Case cases[] = {
        {"<?xml encoding = 'Latin1'?>\ncaf\xE9", kEncodingISOLatin1, "ISO-8859-1",
         kEncodingKind8Bit, kEncodingISOLatin1},
        {"ENCODING=\"utf-8\" x\xC3\xA9", kEncodingUTF8, "UTF-8", kEncodingKindUnicode,
         kEncodingUTF8},
        {"Encoding\t=\tMacRoman caf\x8E", kEncodingMacRoman, "MacRoman", kEncodingKind8Bit,
         kEncodingMacRoman},
        // Not in the table: the name as written, the code from the statistics.
        {"encoding=KOI8-R \xE9t\xE9 caf\xE9", kEncodingISOLatin1, "KOI8-R", kEncodingKind8Bit,
         kEncodingUnknown},
        {"encoding=Shift_JIS abc", kEncodingASCII, "Shift", kEncodingKind7Bit, kEncodingUnknown},
        // Pure 7-bit text is US-ASCII whatever it declares; the declared name stays.
        {"encoding=ISO-8859-1 plain", kEncodingASCII, "ISO-8859-1", kEncodingKind7Bit,
         kEncodingISOLatin1},
        {"encoding=US-ASCII", kEncodingASCII, "US-ASCII", kEncodingKind7Bit, kEncodingASCII},
        // Without "=" there is none; only the first occurrence counts.
        {"encoding latin1 \xE9t\xE9", kEncodingISOLatin1, "ISO-8859-1", kEncodingKind8Bit,
         kEncodingUnknown},
        {"encoding: x encoding=Latin1", kEncodingASCII, "US-ASCII", kEncodingKind7Bit,
         kEncodingUnknown},
        // Only the first line.
        {"first line\rencoding=Latin1", kEncodingASCII, "US-ASCII", kEncodingKind7Bit,
         kEncodingUnknown},
        {"x\nencoding=Latin1 \xE9t\xE9", kEncodingISOLatin1, "ISO-8859-1", kEncodingKind8Bit,
         kEncodingUnknown},
        // A name cut by the end of the buffer.
        {"encoding=Lat", kEncodingASCII, "Lat", kEncodingKind7Bit, kEncodingUnknown},
        {"encoding=", kEncodingASCII, "US-ASCII", kEncodingKind7Bit, kEncodingUnknown},
    };
    for (const Case& c : cases) {
        // Each text is examined twice, here with statistics and below without. For
        // "encoding=ISO-8859-1 plain" the first gives ASCII, because no byte is above 127, and the
        // second gives the declared Latin-1.
        const Detected d = Detect(c.text);
        EXPECT_EQ(d.code, c.code) << c.text;
        EXPECT_EQ(d.name, c.name) << c.text;
        EXPECT_EQ(d.kind, c.kind) << c.text;
        Buffer b(c.text);
        EXPECT_EQ(IndirectGetEncoding(b.h, nullptr), c.codeWithout) << c.text;
    }
}

TEST(EncodingDetect, LongDeclaredNameIsCutTo255) {
    // 400 characters exceed the 256-byte name array; 255 of them and the terminating zero fill it
    // exactly.
    const std::string text = "encoding=" + std::string(400, 'A');
    Buffer b(text);
    char name[256];
    EXPECT_EQ(IndirectGetEncoding(b.h, name), kEncodingUnknown);
    EXPECT_EQ(std::string(name), std::string(255, 'A'));
}

TEST(EncodingDetect, ZeroByteLeavesItUndetermined) {
    // The explicit length keeps the zero byte and what follows it. The last byte is above 127, yet
    // the zero alone settles the result as unknown.
    const Detected d = Detect(std::string("abc\0def\xE9", 8));
    EXPECT_EQ(d.code, kEncodingUnknown);
    EXPECT_EQ(d.name, "Unknown");
}

TEST(EncodingDetect, StatisticsOnlyWhenTheKindIsAsked) {
    Buffer b(std::string("plain"));
    char name[256];
    // Nothing is declared and no kind is asked for, so even plain ASCII stays unknown. The second
    // call differs only in passing a kind pointer, and that brings in the statistics.
    EXPECT_EQ(IndirectGetEncoding(b.h, name), kEncodingUnknown);
    EXPECT_STREQ(name, "Unknown");
    int32_t kind = 9;
    EXPECT_EQ(_IndirectGetEncoding(b.h, name, &kind, nullptr), kEncodingASCII);
    EXPECT_STREQ(name, "US-ASCII");
    EXPECT_EQ(kind, kEncodingKind7Bit);
}

TEST(EncodingDetect, TypicalTextOfEachEncoding) {
    for (const samples::Sample& s : samples::kDetected) {
        Buffer b(s.bytes, s.size);
        int32_t kind = 0;
        char name[256];
        // The label in the message tells which sample failed, since one loop covers them all.
        EXPECT_EQ(_IndirectGetEncoding(b.h, name, &kind, nullptr), s.code) << s.label;
        EXPECT_EQ(kind, kEncodingKind8Bit) << s.label;
        // Of the 8-bit encodings sampled here, only Mac Roman is already in normalized form.
        EXPECT_EQ(IndirectIsNormalizedEncoding(b.h), s.code == kEncodingMacRoman) << s.label;
    }
    // Every byte above 127 of this Mac Roman text is also common Windows-1252.
    Buffer b(samples::kUndecidedMac, sizeof samples::kUndecidedMac);
    // The kind can be certain when the encoding is not: bytes above 127 prove 8-bit text even if
    // the statistics cannot choose between two candidates.
    int32_t kind = 0;
    char name[256];
    EXPECT_EQ(_IndirectGetEncoding(b.h, name, &kind, nullptr), kEncodingUnknown);
    EXPECT_STREQ(name, "Unknown");
    EXPECT_EQ(kind, kEncodingKind8Bit);
}

TEST(EncodingDetect, NormalizedForms) {
    struct Case {
        std::string bytes;
        bool normalized;
    };
    // Normalized covers 7-bit text, Mac Roman and little-endian UTF-16. UTF-8 with a mark,
    // big-endian UTF-16 and text left undetermined by a zero byte do not qualify. Rows with zeros
    // pass their length, so the string is not cut short.
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"caf\x8E \xD5", true},   // Mac Roman
        {"caf\xE9 \xE0", false},  // ISO-8859-1
        {std::string("\xFF\xFE<\0", 4), true},
        {std::string("<\0?\0", 4), true},
        {std::string("\xFE\xFF\0<", 4), false},
        {"\xEF\xBB\xBFx", false},
        {std::string("ab\0c", 4), false},
    };
    for (const Case& c : cases) {
        Buffer b(c.bytes);
        EXPECT_EQ(IndirectIsNormalizedEncoding(b.h), c.normalized)
            << testing::PrintToString(c.bytes);
    }
}

}  // namespace
