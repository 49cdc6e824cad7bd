// Localisation indexes: loading from files, folders and folder trees, lookups by name and
// languages, and the markup of the chosen entry from files, the index itself and buffers.
#include <unistd.h>

#include "file/file_scratch.h"
#include "markup_support.h"

namespace {

// GoogleTest takes ownership of the environment, so no code here deletes it. The namespace-scope
// initialiser registers it before main can start the tests.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

// The order of the entries is part of the tests. English comes first under each name, so it is the
// answer when no language is asked for, and French sits at position 1. The main entries point to
// files of their own, the options entries carry their markup here, and the string tables take
// language and title from the LANGUAGE element around them. SetUp writes fr/main.iml but no
// en/main.iml, which the test of a missing file relies on.
const char kIndex[] =
    "<INTERFACE NAME=main LANGUAGE=English ISO_639_1=en HREF=\"en/main.iml\"/>\n"
    "<INTERFACE NAME=main LANGUAGE=French ISO_639_1=fr HREF=\"fr/main.iml#start\"/>\n"
    "<INTERFACE NAME=options LANGUAGE=English ISO_639_1=en><PAGE NAME=p>English</PAGE></INTERFACE>\n"
    "<INTERFACE NAME=options LANGUAGE=French ISO_639_1=fr><PAGE NAME=p>Fran&ccedil;ais</PAGE></INTERFACE>\n"
    "<LANGUAGE NAME=English ISO_639_1=en TITLE=\"In English\">\n"
    "  <STRINGTABLE NAME=strings><STRING NAME=hi>Hello</STRING></STRINGTABLE></LANGUAGE>\n"
    "<LANGUAGE NAME=French ISO_639_1=fr TITLE=\"En fran&#231;ais\">\n"
    "  <STRINGTABLE NAME=strings><STRING NAME=hi>Bonjour</STRING></STRINGTABLE></LANGUAGE>\n";

// Gives each test a scratch folder with a game folder inside it, and keeps the path objects handed
// out by Game until the test is over.
class Localization : public fttest::Scratch {
protected:
    // The base fixture goes first because Host and Write work inside its scratch folder. The
    // folder game/en is left out on purpose of the later lookup that must fail on it; creating it
    // with a main.iml would break LoadsTheChosenEntry.
    void SetUp() override {
        Scratch::SetUp();
        ASSERT_EQ(mkdir(Host("game").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Host("game/fr").c_str(), 0755), 0);
        Write("game/index.iml", kIndex);
        Write("game/fr/main.iml", "<INTERFACE><PAGE NAME=start>Bienvenue</PAGE></INTERFACE>");
    }
    // Makes a new path object on each call and records it in paths_, so callers borrow the result
    // and must not dispose it. This lets a test write Game() straight into an argument list.
    FT_PathID Game() {
        FT_Path path = nullptr;
        EXPECT_EQ(FT_PathCreate(ScratchId(), Id("game"), &path), 0);
        paths_.push_back(path);
        return reinterpret_cast<FT_PathID>(path);
    }
    // The paths are disposed before the base fixture takes down the scratch folder they lie in.
    void TearDown() override {
        for (FT_Path p : paths_) FT_PathDispose(p);
        Scratch::TearDown();
    }
    std::vector<FT_Path> paths_;
};

// Output buffers for one lookup. The character arrays start uninitialised, so they may be read
// after a call has filled them and not before. Position starts at -2, a value no entry can have,
// so a call that leaves it alone is noticed.
struct Answers {
    char reference[256], language[256], iso[256];
    UString title[128];
    int32_t position = -2;
    // The title is UTF-16 whatever the encoding of the index, hence the fixed true; Narrow turns
    // it into 8-bit text for comparing.
    std::string Title() const { return pttest::Narrow(title, true); }
};

TEST_F(Localization, LooksEntriesUpByLanguageList) {
    PT_Localization index = nullptr;
    ASSERT_EQ(PT_LocalizationLoad(Game(), nullptr, &index, nullptr), 0);
    Answers a;
    // The list is tried from left to right: "fr,en" gives French although English stands first in
    // the index, and "de, en" falls through to English, skipping the blank after the comma. A
    // trailing blank is not skipped, so "fr " matches nothing. A language may be given by its ISO
    // code or by its name. An empty or null list takes the first entry of that name.
    const struct {
        const char* languages;
        TSError result;
        const char* reference;
        const char* language;
    } cases[] = {{"fr,en", 0, "fr/main.iml#start", "FRENCH"},
                 {"de, en", 0, "en/main.iml", "ENGLISH"},
                 {"de", kTSErrNotFound, "", ""},
                 {"", 0, "en/main.iml", "ENGLISH"},
                 {nullptr, 0, "en/main.iml", "ENGLISH"},
                 {"fr ", kTSErrNotFound, "", ""},
                 {"French", 0, "fr/main.iml#start", "FRENCH"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages ? c.languages : "(null)");
        // "Main" finds entries written as "main", so case does not matter in names. The buffers
        // are shared by all rows: after "de, en" has left "en/main.iml" in them, the failing "de"
        // row can give empty strings only if the lookup clears its outputs.
        EXPECT_EQ(PT_InterfaceLookup(index, "Main", c.languages, a.reference, a.language, a.iso,
                                     a.title, &a.position),
                  c.result);
        EXPECT_STREQ(a.reference, c.reference);
        EXPECT_STREQ(a.language, c.language);
    }
    ASSERT_EQ(PT_InterfaceLookup(index, "options", "fr", a.reference, a.language, a.iso, a.title,
                                 &a.position),
              0);
    // Positions count from zero among the entries of the same name, so the second options entry is
    // 1 although it is the fourth INTERFACE of the index.
    EXPECT_EQ(a.position, 1);
    // An entry with its markup in the index has no HREF, so its reference is built from the
    // index's file name, a "#" and the entry's name.
    EXPECT_STREQ(a.reference, "index.iml#options");
    EXPECT_STREQ(a.iso, "FR");
    Answers b;
    // The position from the lookup can be passed on to the call by index, which must then name the
    // same entry.
    ASSERT_EQ(PT_InterfaceIndex(index, "options", 1, b.reference, b.language, b.iso, b.title), 0);
    EXPECT_STREQ(b.reference, a.reference);
    EXPECT_STREQ(b.language, "FRENCH");
    // With two options entries the valid positions are 0 and 1, so 2 is the first one past the
    // end. The reference still held the French answer, which shows that failure empties it, and
    // the unwanted outputs may be null.
    EXPECT_EQ(PT_InterfaceIndex(index, "options", 2, b.reference, nullptr, nullptr, nullptr),
              kTSErrNotFound);
    EXPECT_STREQ(b.reference, "");
    // An empty name counts the entries of every name: two main and two options make 4. For string
    // tables a null name does the same.
    EXPECT_EQ(PT_InterfaceCount(index, ""), 4);
    EXPECT_EQ(PT_InterfaceCount(index, "main"), 2);
    EXPECT_EQ(PT_StringTableCount(index, nullptr), 2);
    // The STRINGTABLE elements carry no language themselves, so this lookup succeeds only by
    // reading the LANGUAGE element that encloses them.
    ASSERT_EQ(PT_StringTableLookup(index, "strings", "fr", a.reference, a.language, a.iso, a.title,
                                   &a.position),
              0);
    EXPECT_STREQ(a.reference, "index.iml#strings");
    // The numeric reference &#231; of the index has become the Mac Roman byte 8D. The literal is
    // split because the "a" that follows is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(a.Title(), "En fran\x8D" "ais");
    EXPECT_EQ(a.position, 1);
    PT_LocalizationDispose(index);
}

TEST_F(Localization, LoadsTheChosenEntry) {
    PT_ParseTree* tree = nullptr;
    Answers a;
    // The HREF ends in "#start", yet the tree is the whole INTERFACE of fr/main.iml and not just
    // the page called start.
    ASSERT_EQ(PT_InterfaceLocalizeAndLoad(Game(), "index.iml", "main", "fr,en", &tree, a.language,
                                          a.iso, a.title),
              0);
    EXPECT_EQ(pttest::Outline(tree), "INTERFACE[PAGE{NAME=start}['Bienvenue']]");
    EXPECT_STREQ(a.language, "FRENCH");
    PT_ParseTreeDispose(tree);

    // Entries kept inside the index itself load for each language.
    for (const char* language : {"en", "fr"}) {
        SCOPED_TRACE(language);
        // A null file name makes the loader look for the index inside the folder, where the call
        // above named index.iml itself.
        ASSERT_EQ(PT_InterfaceLocalizeAndLoad(Game(), nullptr, "options", language, &tree,
                                              nullptr, nullptr, nullptr),
                  0);
        const std::string outline = pttest::Outline(tree);
        // The first letter is enough to tell "en" from "fr". This check wants the text of the
        // chosen language, and the one after it makes sure that the entry of the other language
        // was not returned along with it.
        EXPECT_NE(outline.find(*language == 'e' ? "'English'" : "'Fran\x8D" "ais'"), std::string::npos)
            << outline;
        EXPECT_EQ(outline.find(*language == 'e' ? "Fran" : "English"), std::string::npos);
        // The entry was taken out of the middle of a larger tree, so the links and numbers of what
        // is left need checking too.
        pttest::ExpectConsistent(tree);
        PT_ParseTreeDispose(tree);
        PT_StringTable table = nullptr;
        // The title again comes from the enclosing LANGUAGE element, although what is returned is
        // just the table of strings.
        ASSERT_EQ(PT_StringTableLocalizeAndLoad(Game(), nullptr, "strings", language, 1, &table,
                                                nullptr, nullptr, a.title),
                  0);
        EXPECT_STREQ(HashLookup(table, "hi", nullptr), *language == 'e' ? "Hello" : "Bonjour");
        EXPECT_EQ(a.Title(), *language == 'e' ? "In English" : "En fran\x8D" "ais");
        HashDispose(table);
    }
    // The variable still holds the address of the tree disposed in the loop, so the null check
    // that follows proves that a failed load resets it. Without that reset a caller could dispose
    // the same tree twice.
    EXPECT_EQ(PT_InterfaceLocalizeAndLoad(Game(), nullptr, "main", "de", &tree, nullptr, nullptr,
                                          nullptr),
              kTSErrNotFound);
    EXPECT_EQ(tree, nullptr);
    // The English file is missing: the file tool's error comes back.
    EXPECT_EQ(PT_InterfaceLocalizeAndLoad(Game(), nullptr, "main", "en", &tree, nullptr, nullptr,
                                          nullptr),
              kFTErrNotFound);
}

TEST_F(Localization, MergesTheIndexesOfSubfolders) {
    ASSERT_EQ(mkdir(Host("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Host("tree/French").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Host("tree/German").c_str(), 0755), 0);
    // The French main entry points back into its own index with a bare "#MAIN", while the German
    // one names a file beside its index. Both forms have to be rewritten once the indexes are
    // merged, as they are relative to the subfolder.
    Write("tree/French/index.iml",
          "<LANGUAGE NAME=French ISO_639_1=fr><INTERFACE NAME=main HREF=\"#MAIN\"/>"
          "<INTERFACE NAME=help><PAGE>Aide</PAGE></INTERFACE></LANGUAGE>");
    Write("tree/German/index.iml",
          "<LANGUAGE NAME=German ISO_639_1=de><INTERFACE NAME=main HREF=\"main.iml\"/>"
          "<INTERFACE NAME=help><PAGE>Hilfe</PAGE></INTERFACE><IMG SRC=\"/x.png\"/></LANGUAGE>");
    Write("tree/German/main.iml", "<INTERFACE>Deutsch</INTERFACE>");
    // A link back to the tree's own root is never followed.
    ASSERT_EQ(symlink(Host("tree").c_str(), Host("tree/loop").c_str()), 0);
    PT_Localization index = nullptr;
    // The folder tree has no index.iml of its own, so the loader goes through its subfolders and
    // joins what it finds into one index.
    ASSERT_EQ(PT_LocalizationLoad(ScratchId(), "tree", &index, nullptr), 0);
    EXPECT_EQ(PT_InterfaceCount(index, "main"), 2);
    Answers a;
    ASSERT_EQ(PT_InterfaceLookup(index, "main", "fr", a.reference, nullptr, nullptr, nullptr, nullptr), 0);
    // References now start from the folder that was loaded: "#MAIN" has gained both the subfolder
    // and the index's file name, and "main.iml" below has gained "German/".
    EXPECT_STREQ(a.reference, "French/index.iml#MAIN");
    ASSERT_EQ(PT_InterfaceLookup(index, "main", "de", a.reference, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(a.reference, "German/main.iml");
    ASSERT_EQ(PT_InterfaceLookup(index, "help", "de", a.reference, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(a.reference, "German/index.iml#help");
    // The index is itself a parse tree, so the markup searches work on it directly.
    PT_ParseTree* img = _IT_ParseTreeFindNextTag(index, nullptr, "IMG", 0);
    ASSERT_NE(img, nullptr);
    // Rewriting also reaches SRC attributes. The prefix "German/" is put before "/x.png" as it
    // stands, and the double slash that results is a form _PT_PathCheck refuses, so an absolute
    // path does not turn into a valid relative one by merging.
    EXPECT_EQ(pttest::Narrow(_IT_SimpleFindAttribute(img, "SRC"), true), "German//x.png");
    PT_LocalizationDispose(index);

    PT_ParseTree* tree = nullptr;
    ASSERT_EQ(PT_InterfaceLocalizeAndLoad(ScratchId(), "tree", "main", "de", &tree, nullptr,
                                          nullptr, nullptr),
              0);
    EXPECT_EQ(pttest::Outline(tree), "INTERFACE['Deutsch']");
    PT_ParseTreeDispose(tree);
    // "#MAIN" points into the French index itself: its own entry, not the first MAIN of all.
    ASSERT_EQ(PT_InterfaceLocalizeAndLoad(ScratchId(), "tree", "main", "fr", &tree, nullptr,
                                          nullptr, nullptr),
              0);
    // The search is for the start tag with its rewritten HREF, which is unique to the French
    // entry; the German main entry would show German/main.iml here.
    EXPECT_NE(pttest::Outline(tree).find("INTERFACE{NAME=MAIN,HREF=French/index.iml#MAIN}"),
              std::string::npos)
        << pttest::Outline(tree);
    PT_ParseTreeDispose(tree);
    // Both languages have a help entry, so the order of the list decides and German wins.
    ASSERT_EQ(PT_InterfaceLocalizeAndLoad(ScratchId(), "tree", "help", "de,fr", &tree, nullptr,
                                          nullptr, nullptr),
              0);
    EXPECT_NE(pttest::Outline(tree).find("'Hilfe'"), std::string::npos);
    PT_ParseTreeDispose(tree);
}

TEST_F(Localization, RefusesPathsThatLeaveTheIndexFolder) {
    // Replaces the index written by SetUp. The first entry is an absolute path and the second
    // holds a control character, both of which the path check catches. The third passes that
    // check, as its different error code shows.
    Write("game/index.iml",
          "<INTERFACE NAME=a LANGUAGE=en HREF=\"/etc/hosts\"/>"
          "<INTERFACE NAME=b LANGUAGE=en HREF=\"fr/\x01main.iml\"/>"
          "<INTERFACE NAME=c LANGUAGE=en HREF=\"../index.iml\"/>");
    PT_ParseTree* tree = nullptr;
    for (const char* name : {"a", "b"})
        EXPECT_EQ(PT_InterfaceLocalizeAndLoad(Game(), nullptr, name, "en", &tree, nullptr, nullptr,
                                              nullptr),
                  kTSErrParam);
    // The file tool itself refuses ".." names.
    EXPECT_EQ(PT_InterfaceLocalizeAndLoad(Game(), nullptr, "c", "en", &tree, nullptr, nullptr,
                                          nullptr),
              kFTErrBadName);
    EXPECT_EQ(_PT_PathCheck("fr/main.iml"), 0);
    // Refused are an empty path, a leading slash, an empty part between two slashes, and control
    // characters including delete.
    for (const char* bad : {"", "/x", "a//b", "a\tb", "a\x7F"}) EXPECT_EQ(_PT_PathCheck(bad), kTSErrParam) << bad;
    EXPECT_EQ(_PT_PathCheck(nullptr), kTSErrParam);
}

TEST_F(Localization, PlainFilesAndMissingIndexes) {
    // Starts as a non-null dummy so that the null found after the load must have been written by
    // the call.
    PT_Localization index = reinterpret_cast<PT_Localization>(1);
    PT_ParseTree* plain = nullptr;
    // The file is plain markup and no index. A caller that passes a fourth argument gets its tree
    // there and a result of 0, and has to dispose it; with null in that place the same file is
    // reported as not found.
    ASSERT_EQ(PT_LocalizationLoad(Game(), "fr/main.iml", &index, &plain), 0);
    EXPECT_EQ(index, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->kind, PT_KIND_ELEMENT);
    PT_ParseTreeDispose(plain);
    EXPECT_EQ(PT_LocalizationLoad(Game(), "fr/main.iml", &index, nullptr), kTSErrNotFound);
    // This folder exists but holds only main.iml. The result is the file tool's error, the same as
    // for a folder that does not exist.
    EXPECT_EQ(PT_LocalizationLoad(Game(), "fr", &index, nullptr), kFTErrNotFound);
    EXPECT_EQ(PT_LocalizationLoad(Game(), "none", &index, nullptr), kFTErrNotFound);
    // Indexes deeper than eight folders are not searched.
    std::string deep = "deep";
    ASSERT_EQ(mkdir(Host(deep).c_str(), 0755), 0);
    // Puts the index nine folders below "deep", which is out of reach. Seen from "deep/d/d" it is
    // seven folders down, so the same file is found there.
    for (int i = 0; i < 9; ++i) {
        deep += "/d";
        ASSERT_EQ(mkdir(Host(deep).c_str(), 0755), 0);
    }
    Write(deep + "/index.iml", kIndex);
    EXPECT_EQ(PT_LocalizationLoad(ScratchId(), "deep", &index, nullptr), kFTErrNotFound);
    EXPECT_EQ(PT_LocalizationLoad(ScratchId(), "deep/d/d", &index, nullptr), 0);
    PT_LocalizationDispose(index);
}

TEST_F(Localization, LoadsFromBuffers) {
    PT_ParseTree* tree = nullptr;
    Answers a;
    // The size leaves out the literal's closing zero byte. The test does not use or free this
    // buffer after the call and makes a fresh one for the next, unlike the chunk further down,
    // which it keeps and frees itself.
    Indirect text = IndirectInitialize(kIndex, sizeof kIndex - 1);
    ASSERT_EQ(PT_InterfaceLocalizeAndLoadIndirect(text, "options", "fr", &tree, a.language, a.iso,
                                                  nullptr),
              0);
    EXPECT_STREQ(a.iso, "FR");
    EXPECT_NE(pttest::Outline(tree).find("'Fran\x8D" "ais'"), std::string::npos);
    PT_ParseTreeDispose(tree);
    // An entry whose markup lives in another file cannot be reached from a buffer.
    text = IndirectInitialize(kIndex, sizeof kIndex - 1);
    // The tree pointer is stale from the load above, so the null check after this call shows the
    // reset on failure for buffers as well.
    EXPECT_EQ(PT_InterfaceLocalizeAndLoadIndirect(text, "main", "fr", &tree, nullptr, nullptr,
                                                  nullptr),
              kTSErrNotFound);
    EXPECT_EQ(tree, nullptr);

    // A chunk file: its own "index.iml" is used, and the caller keeps the buffer.
    Indirect chunk = IndirectAllocate(0);
    FT_Path volume = nullptr;
    ASSERT_EQ(FT_VirtualPathMount(chunk, 1, &volume), 0);
    Indirect data = IndirectInitialize(kIndex, sizeof kIndex - 1);
    ASSERT_EQ(FT_FileSave(reinterpret_cast<FT_PathID>(volume), Id("index.iml"), 1, 0, 0, data), 0);
    IndirectDeallocate(data);
    FT_PathDispose(volume);
    // Kept to show after the load that reading from the chunk has not changed its size.
    const uint32_t size = IndirectGetSize(chunk);
    // Makes sure that the buffer really is a chunk file, so that the loads below do not pass by
    // way of the plain text case.
    ASSERT_EQ(std::memcmp(*chunk, "CHNK", 4), 0);
    PT_StringTable table = nullptr;
    ASSERT_EQ(PT_StringTableLocalizeAndLoadIndirect(chunk, "strings", "en", 1, &table, nullptr,
                                                    nullptr, nullptr),
              0);
    EXPECT_STREQ(HashLookup(table, "hi", nullptr), "Hello");
    HashDispose(table);
    EXPECT_EQ(IndirectGetSize(chunk), size);
    // A second load from the same chunk works because the first one left it whole.
    ASSERT_EQ(PT_InterfaceLocalizeAndLoadIndirect(chunk, "options", "en", &tree, nullptr, nullptr,
                                                  nullptr),
              0);
    EXPECT_NE(pttest::Outline(tree).find("'English'"), std::string::npos);
    PT_ParseTreeDispose(tree);
    IndirectDeallocate(chunk);
}

}  // namespace
