// The small XML dialect of router descriptions and SOAP answers: a state machine
// over the characters, a growing text buffer, and a chain of open elements that
// closing tags fold into their parents.
#include <cstring>

#include "tessera/tracker.h"

namespace {

// xap_parse runs each character through Feed, which collects text in the buffer and passes
// finished text and tags to Commit. While parsing, next links the open elements from the root down
// to the innermost, and child holds what is already complete; among children, next links siblings.
// The root is a nameless text node made before the first tag, so the document's own element sits
// below it. xap_parse_done must follow a successful xap_parse: it hands the tree to the caller,
// who frees it with xap_free, and releases the rest. The searches walk that finished tree.
enum State : int32_t {
    kStart = 0,
    kText = 1,
    kEntity = 2,
    // From here up the states lie inside a tag; xap_parse_done tests for that by range, so the
    // order matters.
    kOpen = 3,
    kOpenSpace = 4,
    kInstruction = 5,
    kClose = 6,
    kCloseSpace = 7,
    kName = 8,
    kAfterName = 9,
    kAttributes = 10,
    kQuoted = 11,
    kEndOfTag = 12,
    kError = -1
};

constexpr uint32_t kFirstBuffer = 1024;
constexpr size_t kEntityRoom = sizeof(XapParser::entity);

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The name after its namespace prefix.
const char* LocalName(const char* name) {
    // "s:Body" gives "Body"; a name without a colon is returned whole.
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Reading stops at the first failure: a syntax error or running out of memory.
enum class Step { kGo, kSyntax, kMemory };

// Keeps the buffer terminated after every character, which PopText relies on. A 1024-byte buffer
// holds 1023 characters, and the next one doubles it to 2048. The size is worked out in 64 bits so
// that doubling past the 32-bit range is noticed rather than wrapped.
bool Append(XapParser* p, char c) {
    if (p->bufferLength + 1 >= p->bufferSize) {
        uint64_t size = p->bufferSize ? uint64_t(p->bufferSize) * 2 : kFirstBuffer;
        if (size > UINT32_MAX) return false;
        char* grown = static_cast<char*>(MemoryAllocate(uint32_t(size)));
        if (!grown) return false;
        if (p->buffer) {
            std::memcpy(grown, p->buffer, p->bufferLength);
            MemoryDeallocate(p->buffer);
        }
        p->buffer = grown;
        p->bufferSize = uint32_t(size);
    }
    p->buffer[p->bufferLength++] = c;
    p->buffer[p->bufferLength] = 0;
    return true;
}

bool AppendText(XapParser* p, const char* s) {
    for (; *s; ++s)
        if (!Append(p, *s)) return false;
    return true;
}

// Takes the buffer's text out into a block of its own; null for an empty buffer.
// When no copy can be made the buffer itself goes, and the next append starts a new one.
char* PopText(XapParser* p) {
    if (!p->bufferLength) return nullptr;
    char* text = static_cast<char*>(MemoryAllocate(p->bufferLength + 1));
    if (text) {
        std::memcpy(text, p->buffer, p->bufferLength + 1);
    } else {
        text = p->buffer;
        p->buffer = nullptr;
        p->bufferSize = 0;
    }
    p->bufferLength = 0;
    if (p->buffer) p->buffer[0] = 0;
    return text;
}

XapNode* NewNode() { return static_cast<XapNode*>(MemoryAllocateClear(sizeof(XapNode))); }

// Frees the node and its own strings only; children and followers must have been moved elsewhere
// or be absent.
void FreeOne(XapNode* node) {
    MemoryDeallocate(node->name);
    MemoryDeallocate(node->attributes);
    MemoryDeallocate(node->text);
    MemoryDeallocate(node);
}

// Appends at the end to keep document order. The node's next must be null, or its followers would
// come along as children.
void AddChild(XapNode* parent, XapNode* node) {
    XapNode** link = &parent->child;
    while (*link) link = &(*link)->next;
    *link = node;
}

// Hands a finished node to the tree: text nodes and empty elements become the last
// child of the innermost open element, opening tags join the chain of open elements,
// and a closing tag folds the innermost one into the element before it.
Step Commit(XapParser* p, XapNode* node, bool closing, bool empty) {
    // The first node comes from CommitText, since kStart commits even an empty buffer. That is
    // what makes the root nameless.
    if (!p->root) {
        p->root = p->top = node;
        return Step::kGo;
    }
    XapNode* before = nullptr;
    XapNode* last = p->top;
    uint32_t depth = 0;
    // Finds the innermost open element. The root alone gives depth 0; root, a, b gives 2.
    for (; last->next; ++depth) {
        before = last;
        last = last->next;
    }
    if (!closing || empty) {
        if (empty || !node->name) {
            AddChild(last, node);
        } else {
            // Holds the tree to the depth the recursive searches go down to. Commit owns the node,
            // so a refused one is freed here.
            if (depth >= kXapMaximumDepth) {
                FreeOne(node);
                return Step::kSyntax;
            }
            last->next = node;
        }
        return Step::kGo;
    }
    // before is null when only the root is open, so a closing tag with nothing to close fails. The
    // whole names are compared, prefix included.
    const bool matches = before && last->name && node->name && mystricmp(last->name, node->name) == 0;
    FreeOne(node);
    if (!matches) return Step::kSyntax;
    // The innermost element has no next of its own, so after this cut it can be appended as a
    // child. With root, a, b open, "</b>" leaves root, a open and b as the last child of a.
    before->next = nullptr;
    AddChild(before, last);
    return Step::kGo;
}

Step CommitText(XapParser* p) {
    XapNode* node = NewNode();
    if (!node) return Step::kMemory;
    node->text = PopText(p);
    return Commit(p, node, false, false);
}

// The pending tag, finished by ">" (or "/>" when empty).
Step CommitTag(XapParser* p, bool empty) {
    XapNode* node = p->pending;
    // Cleared before Commit takes the node over; otherwise Release would free it a second time.
    p->pending = nullptr;
    if (!node) return Step::kSyntax;
    return Commit(p, node, p->closing != 0 && !empty, empty);
}

// Expects the upper-case form that Feed collects, with "&" and ";" included. An entity not listed,
// such as a numeric one, turns into a single "*".
char Decoded(const char* entity) {
    if (!std::strcmp(entity, "&LT;")) return '<';
    if (!std::strcmp(entity, "&GT;")) return '>';
    if (!std::strcmp(entity, "&AMP;")) return '&';
    if (!std::strcmp(entity, "&QUOT;")) return '"';
    if (!std::strcmp(entity, "&COPY;")) return char(0xA9);
    return '*';
}

void AddToEntity(XapParser* p, char c) {
    size_t n = std::strlen(p->entity);
    p->entity[n] = c;
    p->entity[n + 1] = 0;
}

// Handles one character: moves the state on and reports whether reading may continue. Where a
// character finishes a tag, the state is set back to kText before the tag is committed.
Step Feed(XapParser* p, char c) {
    switch (p->state) {
    case kStart:
    case kText:
        if (c == '&') {
            std::strcpy(p->entity, "&");
            p->state = kEntity;
            return Step::kGo;
        }
        if (c == '<') {
            // Between tags an empty run makes no node, so "<a><b>" adds no text, while a run of
            // blanks does. At the start a node is made regardless, to serve as the root.
            if (p->bufferLength || p->state == kStart) {
                Step s = CommitText(p);
                if (s != Step::kGo) return s;
            }
            if (!(p->pending = NewNode())) return Step::kMemory;
            p->closing = p->spacePending = 0;
            p->state = kOpen;
            return Step::kGo;
        }
        return Append(p, c) ? Step::kGo : Step::kMemory;
    case kEntity:
        // One more character and the terminator must still fit in the entity field.
        if (std::strlen(p->entity) >= kEntityRoom - 1) return Step::kSyntax;
        AddToEntity(p, Upper(c));
        if (c != ';') return Step::kGo;
        // This leaves kStart behind even when the entity opens the document. The root is still
        // made first, because Decoded always yields a character and the buffer is then not empty.
        p->state = kText;
        return Append(p, Decoded(p->entity)) ? Step::kGo : Step::kMemory;
    case kOpen:
    case kOpenSpace:
        if (IsSpace(c)) {
            p->state = kOpenSpace;
        } else if (c == '?') {
            if (!AppendText(p, "<?")) return Step::kMemory;
            p->state = kInstruction;
        } else if (c == '/') {
            p->closing = 1;
            p->state = kClose;
        } else if (IsAlnum(c)) {
            if (!Append(p, c)) return Step::kMemory;
            p->state = kName;
        } else {
            // "!" ends up here, so comments, CDATA sections and DOCTYPE are syntax errors.
            return Step::kSyntax;
        }
        return Step::kGo;
    case kInstruction:
        if (!Append(p, c)) return Step::kMemory;
        // The first "?" is taken as the end and the ">" is written ahead of time; kEndOfTag then
        // consumes the real one. The node's text is the complete "<?xml ...?>", and it is
        // committed as an empty element without a name.
        if (c == '?') {
            if (!Append(p, '>')) return Step::kMemory;
            p->pending->text = PopText(p);
            p->state = kEndOfTag;
        }
        return Step::kGo;
    case kClose:
    case kCloseSpace:
        if (IsSpace(c)) {
            p->state = kCloseSpace;
        } else if (IsAlnum(c)) {
            if (!Append(p, c)) return Step::kMemory;
            p->state = kName;
        } else {
            return Step::kSyntax;
        }
        return Step::kGo;
    case kName:
        if (IsAlnum(c) || c == ':' || c == '-') return Append(p, c) ? Step::kGo : Step::kMemory;
        // The name is taken out now so that the buffer is empty for the attributes or the text
        // that follow.
        if (IsSpace(c) || c == '/' || c == '>') p->pending->name = PopText(p);
        if (IsSpace(c)) {
            p->state = kAfterName;
            return Step::kGo;
        }
        if (c == '/') {
            if (p->closing) return Step::kSyntax;
            p->state = kEndOfTag;
            return Step::kGo;
        }
        if (c == '>') {
            p->state = kText;
            return CommitTag(p, false);
        }
        return Step::kSyntax;
    case kAfterName:
        if (c == '/') {
            p->state = kEndOfTag;
        } else if (c == '>') {
            p->state = kText;
            return CommitTag(p, false);
        } else if (!IsSpace(c)) {
            if (!Append(p, c)) return Step::kMemory;
            p->state = kAttributes;
        }
        return Step::kGo;
    case kAttributes:
        if (c == '/' || c == '>') {
            // Attributes stay one unparsed string. A "/" within quotes does not end it, since
            // kQuoted handles those characters.
            p->pending->attributes = PopText(p);
            if (c == '>') {
                p->state = kText;
                return CommitTag(p, false);
            }
            if (p->closing) return Step::kSyntax;
            p->state = kEndOfTag;
            return Step::kGo;
        }
        if (IsSpace(c)) {
            // A run of white space shrinks to one blank: three spaces between two attributes
            // become one. The blank before "/>" is kept as well.
            if (p->spacePending) return Step::kGo;
            p->spacePending = 1;
            return Append(p, ' ') ? Step::kGo : Step::kMemory;
        }
        if (!Append(p, c)) return Step::kMemory;
        // A quoted value ends a run of white space like any other character, so
        // the blank after it is kept.
        p->spacePending = 0;
        if (c == '"' || c == '\'') {
            // Remembered so that the other kind of quote may appear inside the value.
            p->quote = uint8_t(c);
            p->state = kQuoted;
        }
        return Step::kGo;
    case kQuoted:
        // Quoted values are copied as they stand, with white space kept and entities not decoded.
        if (!Append(p, c)) return Step::kMemory;
        if (uint8_t(c) == p->quote) p->state = kAttributes;
        return Step::kGo;
    case kEndOfTag:
        if (c == '>') {
            p->state = kText;
            return CommitTag(p, true);
        }
        return IsSpace(c) ? Step::kGo : Step::kSyntax;
    default:
        return Step::kSyntax;
    }
}

void Release(XapParser* p, bool keepTree) {
    if (!keepTree) xap_free(p->root);
    // A pending tag is not part of the tree until it is committed, so it is freed on its own.
    if (p->pending) xap_free(p->pending);
    MemoryDeallocate(p->buffer);
    std::memset(p, 0, sizeof *p);
}

// The search workers: *after, while set, is a node the match must come behind.
XapNode* PathSearch(XapNode* start, XapNode** after, const char* path, uint32_t depth) {
    // Each level matches one part of the path among the children of start; start itself is never
    // compared.
    if (depth > kXapMaximumDepth) return nullptr;
    const char* slash = std::strchr(path, '/');
    const size_t length = slash ? size_t(slash - path) : std::strlen(path);
    for (XapNode* child = start->child; child; child = child->next) {
        // Found the node to continue behind. Its own children are skipped, and matches count from
        // its next sibling on.
        if (child == *after) {
            *after = nullptr;
            continue;
        }
        if (!child->name) continue;
        const char* local = LocalName(child->name);
        // The lengths must agree as well, so the part "ab" does not match an element "abc".
        if (std::strlen(local) != length || mystrnicmp(local, path, int32_t(length)) != 0) continue;
        if (!slash) {
            if (!*after) return child;
            continue;
        }
        // Goes down even while *after is still set, as that node may lie under this child. When it
        // is met there, the search carries on into later siblings at every level.
        if (XapNode* found = PathSearch(child, after, slash + 1, depth + 1)) return found;
    }
    return nullptr;
}

// Visits each node before its children, at any depth below start. Unlike PathSearch it also looks
// inside the *after node, because the pointer is cleared before the descent.
XapNode* NodeSearch(XapNode* start, XapNode** after, const char* name, uint32_t depth) {
    if (depth > kXapMaximumDepth) return nullptr;
    for (XapNode* node = start->child; node; node = node->next) {
        if (node == *after) {
            *after = nullptr;
        } else if (node->name && !*after && mystricmp(LocalName(node->name), name) == 0) {
            return node;
        }
        if (XapNode* found = NodeSearch(node, after, name, depth + 1)) return found;
    }
    return nullptr;
}

}  // namespace

// The parser is cleared without freeing anything, so an earlier parse must have been ended by
// xap_parse_done. A syntax error still returns kTSNoError and shows only as the null tree from
// xap_parse_done; running out of memory is reported here, with everything already released.
TSError xap_parse(XapParser* parser, const char* text) {
    if (!parser || !text) return kTSErrParam;
    std::memset(parser, 0, sizeof *parser);
    for (const char* c = text; *c; ++c) {
        Step s = Feed(parser, *c);
        if (s == Step::kSyntax) {
            parser->state = kError;
            break;
        }
        if (s == Step::kMemory) {
            Release(parser, false);
            return kTSErrMemory;
        }
    }
    return kTSNoError;
}

XapNode* xap_parse_done(XapParser* parser) {
    if (!parser) return nullptr;
    bool failed = parser->state == kError;
    if (parser->state >= kOpen && parser->state != kQuoted) failed = true;
    // Text after the last tag has had no "<" to commit it. An empty document is still in kStart
    // and yields a single nameless node.
    if (!failed && (parser->state == kStart || parser->state == kText) &&
        (parser->bufferLength || parser->state == kStart)) {
        if (CommitText(parser) != Step::kGo) failed = true;
    }
    // Read before Release, which clears the parser.
    XapNode* root = failed ? nullptr : parser->root;
    Release(parser, !failed);
    return root;
}

// Frees the node, all below it and also everything that follows it in the next chain, so a node
// taken from the middle of a tree brings its later siblings down with it.
void xap_free(XapNode* node) {
    // Each node's children are spliced in behind it before it goes, so the walk
    // needs no stack however deep the tree.
    while (node) {
        if (XapNode* child = node->child) {
            XapNode* last = child;
            while (last->next) last = last->next;
            // For a with children b and c and follower d, the chain becomes a, b, c, d.
            last->next = node->next;
            node->next = child;
        }
        XapNode* next = node->next;
        FreeOne(node);
        node = next;
    }
}

void xap_print(XapNode*) {}

// A null after gives the first match; passing the previous result gives the following one. The
// workers clear only this function's copy of the pointer, and if after is never met the result is
// null.
XapNode* xap_path_search(XapNode* start, XapNode* after, const char* path) {
    if (!start || !path) return nullptr;
    return PathSearch(start, &after, path, 0);
}

XapNode* xap_node_search(XapNode* start, XapNode* after, const char* name) {
    if (!start || !name) return nullptr;
    return NodeSearch(start, &after, name, 0);
}
