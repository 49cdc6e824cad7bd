// Parsing and writing a 200 KB interface markup file against libxml2's HTML parser and
// serialiser (htmlReadMemory, htmlDocDumpMemory) on the same bytes. Both sides build and
// free a whole tree per iteration; "ratio" is ours / libxml2's time (below 1: ours is faster).
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <string>

#include "support/paired.h"
#include "tessera/internal/parsetree.h"

namespace {

// Pages of items with attributes, styled text and entities, as an interface file holds them.
std::string Document(size_t bytes) {
    // The size is tested only between pages, so the result passes the target by up to one page of
    // 20 items, plus the closing tag.
    std::string doc = "<INTERFACE NAME=main TITLE=\"Main menu\" SIZE=\"640,480\" BGCOLOR=#203040>\n";
    for (int page = 0; doc.size() < bytes; ++page) {
        doc += "<PAGE NAME=p" + std::to_string(page) + ">\n";
        for (int item = 0; item < 20; ++item) {
            // Numbers run on across pages, which keeps item names unique: page 2, item 5 gives b45
            // and t45.
            const std::string n = std::to_string(page * 20 + item);
            doc += "  <BUTTON NAME=b" + n + " RECT=\"10," + n + ",90,30\" ACTION=\"#p" + n +
                   "\">Button &amp; label " + n + "</BUTTON>\n";
            doc += "  <TEXTBOX NAME=t" + n + " FGCOLOR=#FFCC00><B>Bold</B> text with a <A HREF=\"doc" +
                   n + ".html\">link</A>.<BR>Second line &lt;" + n + "&gt;</TEXTBOX>\n";
        }
        doc += "</PAGE>\n";
    }
    return doc + "</INTERFACE>\n";
}

const std::string& Markup() {
    // Built on the first call and shared, so parsing and saving work on the same text of at least
    // 204800 bytes.
    static const std::string doc = Document(200 * 1024);
    return doc;
}

// Tags such as PAGE and TEXTBOX are not HTML, so libxml2 would otherwise print errors during the
// timed runs. NONET bars network access.
constexpr int kHtmlOptions = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

void BM_Parse(benchmark::State& state) {
    PlatformOpen();
    const std::string& doc = Markup();
    // Made once, outside the timed work, and loaded again by every iteration, so loading must
    // leave its contents unchanged.
    Indirect text = IndirectInitialize(doc.data(), uint32_t(doc.size()));
    tsbench::Paired(
        state,
        [&] {
            PT_ParseTree* tree = nullptr;
            PT_ParseTreeLoad(text, PT_RAW_ELEMENTS, PT_EMPTY_ELEMENTS, nullptr, &tree);
            PT_ParseTreeDispose(tree);
        },
        [&] {
            // The markup is plain ASCII, so naming this encoding does not alter the characters
            // read.
            htmlDocPtr html = htmlReadMemory(doc.data(), int(doc.size()), nullptr, "ISO-8859-1",
                                             kHtmlOptions);
            xmlFreeDoc(html);
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    IndirectDeallocate(text);
}
BENCHMARK(BM_Parse)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    PlatformOpen();
    const std::string& doc = Markup();
    Indirect text = IndirectInitialize(doc.data(), uint32_t(doc.size()));
    // Both trees are built once before timing, so only writing them out is measured; neither side
    // may modify its tree, since every iteration saves it again.
    PT_ParseTree* tree = nullptr;
    PT_ParseTreeLoad(text, PT_RAW_ELEMENTS, PT_EMPTY_ELEMENTS, nullptr, &tree);
    htmlDocPtr html =
        htmlReadMemory(doc.data(), int(doc.size()), nullptr, "ISO-8859-1", kHtmlOptions);
    tsbench::Paired(
        state,
        [&] {
            Indirect out = nullptr;
            PT_ParseTreeSave(tree, 1, &out);
            IndirectDeallocate(out);
        },
        [&] {
            // htmlDocDumpMemory allocates the buffer and the caller owns it; it must go back
            // through xmlFree, libxml2's own deallocator.
            xmlChar* out = nullptr;
            int size = 0;
            htmlDocDumpMemory(html, &out, &size);
            xmlFree(out);
        });
    // Counts the source markup, not the output written, so the rate is on the same basis as in
    // BM_Parse.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    xmlFreeDoc(html);
    PT_ParseTreeDispose(tree);
    IndirectDeallocate(text);
}
BENCHMARK(BM_Save)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
