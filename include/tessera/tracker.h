/*
 * Tessera tracker client: messages to and from a matchmaking tracker server.
 *
 * A tracker message is one Hash (made with HASH_EXTENDED) written on one line
 * in the Hash text form. Over UDP each message travels as one zlib-compressed
 * datagram; over TCP messages are pieces of one continuous zlib stream, each
 * ended with a sync flush and sent behind a 2-byte big-endian length.
 */
#ifndef TESSERA_TRACKER_H
#define TESSERA_TRACKER_H

#include "tessera/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The magic words of a ProgressiveState: not started, compressing,
 * decompressing, and failed (only ProgressiveDispose helps then). */
#define kProgressiveIdle 0u
#define kProgressiveCompressing 0x87654321u
#define kProgressiveDecompressing 0x23456789u
#define kProgressiveFailed 0x1BE50BADu

/**
 * One direction of a continuous zlib stream. The caller owns the record and
 * clears it to zeros before its first use; the first ProgressiveCompress or
 * ProgressiveDecompress on it fixes its direction. ProgressiveDispose frees the
 * stream and clears the record again. A record belongs to one thread at a time.
 */
typedef struct ProgressiveState {
    uint32_t magic;      /**< kProgressive* */
    void* stream;        /**< the zlib stream the state owns, or null */
    uint32_t reserved[2]; /**< always 0 */
} ProgressiveState;

/** Most bytes one piece may expand to in ProgressiveDecompress (256 KiB). */
#define kProgressivePieceLimit (256u * 1024u)

/**
 * Replaces the contents of text by its next compressed piece of the stream:
 * the bytes deflate gives with a sync flush, so the receiver can expand them at
 * once. The first piece of a stream starts with the 2-byte zlib header.
 * @param text  the piece's plain bytes (may be empty); unchanged on failure
 * @param state the sending state (required)
 * @return 0; -7001 for a null argument, a state of the other direction or a failed
 *   one; -7002 for a zlib error or a locked text; -7004 out of memory. After a
 *   failure once started, the state is failed until ProgressiveDispose.
 * Any thread, one state at a time; not from a callback context (it allocates).
 */
TS_API TSError ProgressiveCompress(Indirect text, ProgressiveState* state);

/**
 * Replaces the contents of data by what its bytes expand to, as the next piece
 * of the stream that the peer's ProgressiveCompress makes. An empty piece
 * expands to nothing.
 * @param data  the compressed piece, without its length; unchanged on failure
 * @param state the receiving state (required)
 * @return 0; -7001 for a null argument, a state of the other direction or a failed
 *   one; -7002 for a damaged stream, a locked buffer or a piece that would expand
 *   beyond kProgressivePieceLimit; -7004 out of memory. After a failure once
 *   started, the state is failed until ProgressiveDispose.
 * Any thread, one state at a time; not from a callback context (it allocates).
 */
TS_API TSError ProgressiveDecompress(Indirect data, ProgressiveState* state);

/**
 * Ends the stream of either direction, frees it and clears the state to zeros.
 * A cleared or failed state is only cleared; null is ignored.
 */
TS_API void ProgressiveDispose(ProgressiveState* state);

#ifdef __cplusplus
}
#endif

#endif
