// The JPEG codec: glue over libjpeg with the codec's own source and destination managers
// over the toolkit's buffers and an error manager that returns fatal errors to the codec.
#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "display/codecs/codec_bytes.h"
#include "tessera/internal/display.h"

using namespace tessera::codecs;

namespace {

// Decodes a JPEG from a buffer into a new 32-bit image, and encodes an image back into a buffer.
// The two entry points at the end allocate a zeroed state block, install the error callbacks, run
// the steps and then free whatever the block says was made. Fatal library errors leave by longjmp
// to the setjmp at the top of the steps, so the steps themselves free nothing. Compressed bytes
// pass through the source and destination managers in pieces of at most kPiece.
constexpr uint32_t kPiece = 4096;
constexpr int kScanLimit = 1000;
constexpr int kScanLimitCode = -1;  // the jump value of a file with too many scans

// pub must stay the first member: the library hands back a pointer to it, and error_exit casts
// that pointer to the whole struct to reach jump.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void format_message(j_common_ptr cinfo, char* buffer) {
    jpeg_error_mgr* err = cinfo->err;
    const int code = err->msg_code;
    const char* text = nullptr;
    if (code > 0 && code <= err->last_jpeg_message)
        text = err->jpeg_message_table[code];
    else if (err->addon_message_table && code >= err->first_addon_message && code <= err->last_addon_message)
        text = err->addon_message_table[code - err->first_addon_message];
    // A code outside both tables falls back to text 0, with the unknown code as its parameter.
    if (!text) {
        err->msg_parm.i[0] = code;
        text = err->jpeg_message_table[0];
    }
    // msg_parm is a union, so a text takes either its one string or its integers; the format text
    // itself tells which was stored.
    if (std::strstr(text, "%s"))
        StringFormatSafe(buffer, JMSG_LENGTH_MAX, text, err->msg_parm.s);
    else
        StringFormatSafe(buffer, JMSG_LENGTH_MAX, text, err->msg_parm.i[0], err->msg_parm.i[1],
                         err->msg_parm.i[2], err->msg_parm.i[3], err->msg_parm.i[4],
                         err->msg_parm.i[5], err->msg_parm.i[6], err->msg_parm.i[7]);
}
// Formats and drops: the codec shows and logs nothing.
void output_message(j_common_ptr cinfo) {
    char buffer[JMSG_LENGTH_MAX] = {};
    cinfo->err->format_message(cinfo, buffer);
}
void error_exit(j_common_ptr cinfo) {
    if (cinfo->err->output_message) cinfo->err->output_message(cinfo);
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // The message code becomes the value setjmp returns, which lets the steps tell out of memory
    // from other errors.
    longjmp(err->jump, err->pub.msg_code ? err->pub.msg_code : 1);
}
void emit_message(j_common_ptr cinfo, int level) {
    // Negative levels are warnings; trace messages, at zero and above, are ignored.
    if (level < 0 && cinfo->err->num_warnings == 0) cinfo->err->output_message(cinfo);
}
void reset_error_mgr(j_common_ptr cinfo) {
    cinfo->err->msg_code = 0;
    cinfo->err->num_warnings = 0;
}

void SetUpErrors(ErrorManager* err) {
    std::memset(err, 0, sizeof *err);
    err->pub.error_exit = error_exit;
    err->pub.emit_message = emit_message;
    err->pub.output_message = output_message;
    err->pub.format_message = format_message;
    err->pub.reset_error_mgr = reset_error_mgr;
    err->pub.jpeg_message_table = jMsgTable;
    // JMSG_LASTMSGCODE is one past the last real code, and format_message compares with <=.
    err->pub.last_jpeg_message = JMSG_LASTMSGCODE - 1;
}

// As with ErrorManager, pub comes first so that cinfo->src can be cast back to this struct.
struct SourceManager {
    jpeg_source_mgr pub;
    DT_Buffer* cursor;
    JOCTET* buffer;
    boolean startOfFile;
};

void init_source(j_decompress_ptr cinfo) {
    reinterpret_cast<SourceManager*>(cinfo->src)->startOfFile = TRUE;
}
// Data that ends after the start gets an end-of-image marker, so a cut file decodes.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
    // With 10000 bytes left, successive calls hand over 4096, 4096 and 1808 bytes, and the next
    // one supplies the two marker bytes.
    uint32_t n = src->cursor->size - src->cursor->position;
    if (n > kPiece) n = kPiece;
    if (n == 0) {
        // An entirely empty input is an error; only data that has already begun gets the marker.
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    } else if (DT_BufferRead(src->cursor, src->buffer, n) != 0) {
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    src->startOfFile = FALSE;
    return TRUE;
}
void skip_input_data(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    // Skipping 5000 bytes with 1000 buffered takes one refill of 4096 and then steps over 4000 of
    // them, leaving 96. The loop ends even past the end of the data, as each refill then brings
    // two marker bytes.
    while (size_t(count) > src->bytes_in_buffer) {
        count -= long(src->bytes_in_buffer);
        fill_input_buffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}
void term_source(j_decompress_ptr) {}

struct DestinationManager {
    jpeg_destination_mgr pub;
    DT_Buffer* out;
    JOCTET* buffer;
};

// Nothing to do here, since EncodeSteps sets the output pointer and free count itself.
void init_destination(j_compress_ptr) {}
boolean empty_output_buffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
    // The library calls this when the buffer is full and expects all of it to be written, whatever
    // free_in_buffer says.
    if (DT_BufferWrite(dest->out, dest->buffer, kPiece) != 0) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kPiece;
    return TRUE;
}
void term_destination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<DestinationManager*>(cinfo->dest);
    // Writes the part of the last piece that was filled: 4000 bytes free means 96 go out.
    const uint32_t n = kPiece - uint32_t(dest->pub.free_in_buffer);
    if (n > 0 && DT_BufferWrite(dest->out, dest->buffer, n) != 0) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Progressive files with endless scans would decode for minutes.
void progress_monitor(j_common_ptr cinfo) {
    // The scan number exists only in the decompressor's struct, so the kind is tested before the
    // cast. The jump value matches no library message code, and DecodeSteps reports it as bad
    // data.
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kScanLimit)
        longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, kScanLimitCode);
}

// Lives on the heap, not in DecodeSteps' frame, so what the steps stored is still valid after a
// longjmp. Each pointer and flag is set as soon as its resource exists, and JPEG_Decode cleans up
// by them.
struct JpegDecode {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    SourceManager* src = nullptr;
    DT_Image image = nullptr;
    JSAMPROW* rows = nullptr;
    bool created = false;
    bool locked = false;
};

TSError DecodeSteps(JpegDecode* d, DT_Buffer* cursor, DT_FileInfo* fileInfo) {
    j_decompress_ptr cinfo = &d->cinfo;
    // Must run before any library call that can fail, because error_exit jumps here.
    if (const int code = setjmp(d->err.jump))
        return code == JERR_OUT_OF_MEMORY ? TSError(kTSErrMemory) : TSError(kDTErrData);
    // The error manager goes in before the create call, which can itself raise an error. created
    // is set only afterwards, so a failed create is not followed by a destroy.
    cinfo->err = &d->err.pub;
    jpeg_create_decompress(cinfo);
    d->created = true;
    d->progress.progress_monitor = progress_monitor;
    cinfo->progress = &d->progress;
    d->src = static_cast<SourceManager*>(MemoryAllocateClear(sizeof(SourceManager)));
    if (!d->src) return kTSErrMemory;
    d->src->buffer = static_cast<JOCTET*>(MemoryAllocate(kPiece));
    if (!d->src->buffer) return kTSErrMemory;
    d->src->cursor = cursor;
    d->src->pub.init_source = init_source;
    d->src->pub.fill_input_buffer = fill_input_buffer;
    d->src->pub.skip_input_data = skip_input_data;
    d->src->pub.resync_to_restart = jpeg_resync_to_restart;
    d->src->pub.term_source = term_source;
    cinfo->src = &d->src->pub;
    jpeg_read_header(cinfo, TRUE);
    // Checked as soon as the header gives the size, before the decompressor starts and the image
    // is allocated.
    if (!FitsImageLimits(cinfo->image_width, cinfo->image_height)) return kDTErrFormat;
    // Blue, green, red and a full alpha byte: the image's own pixels.
    cinfo->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    // The output size is settled by jpeg_start_decompress, so the image can't be made earlier.
    const DT_Rect bounds{0, 0, int32_t(cinfo->output_width), int32_t(cinfo->output_height)};
    d->image = DT_ImageCreate(&bounds, kDTFormat32, nullptr);
    if (!d->image) return kTSErrMemory;
    DT_ImageInfo locked;
    if (TSError err = DT_ImageLock(d->image, nullptr, &locked, nullptr)) return err;
    d->locked = true;
    if (fileInfo) {
        fileInfo->format = kDTFileJPEG;
        fileInfo->gamma = cinfo->output_gamma;
    }
    // Every remaining row is asked for at once, so the library writes whole row groups
    // straight into the image.
    const uint32_t height = cinfo->output_height;
    d->rows = static_cast<JSAMPROW*>(MemoryAllocate(height * uint32_t(sizeof(JSAMPROW))));
    if (!d->rows) return kTSErrMemory;
    auto* base = static_cast<uint8_t*>(locked.baseAddress);
    // The rows are addressed by the image's own rowBytes, which may exceed four bytes a pixel.
    for (uint32_t y = 0; y < height; y++) d->rows[y] = base + size_t(y) * uint32_t(locked.rowBytes);
    while (cinfo->output_scanline < height) {
        const uint32_t at = cinfo->output_scanline;
        // A call may return fewer rows than asked for, so the loop resumes at output_scanline. A
        // return of zero would otherwise loop for ever.
        if (jpeg_read_scanlines(cinfo, d->rows + at, height - at) == 0) return kDTErrSystem;
    }
    jpeg_finish_decompress(cinfo);
    return kTSNoError;
}

struct JpegEncode {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    DestinationManager* dest = nullptr;
    uint8_t* scanline = nullptr;
    bool created = false;
};

// Expects the image to be locked by the caller, and keeps what it allocates in e so that
// JPEG_Encode can free it after a normal return or a jump.
TSError EncodeSteps(JpegEncode* e, DT_Buffer* out, DT_Image image, const DT_ImageInfo& locked,
                    const DT_FileInfo* fileInfo) {
    j_compress_ptr cinfo = &e->cinfo;
    if (const int code = setjmp(e->err.jump))
        return code == JERR_OUT_OF_MEMORY ? TSError(kTSErrMemory) : TSError(kDTErrSystem);
    cinfo->err = &e->err.pub;
    jpeg_create_compress(cinfo);
    e->created = true;
    e->dest = static_cast<DestinationManager*>(MemoryAllocateClear(sizeof(DestinationManager)));
    if (!e->dest) return kTSErrMemory;
    e->dest->buffer = static_cast<JOCTET*>(MemoryAllocate(kPiece));
    if (!e->dest->buffer) return kTSErrMemory;
    e->dest->out = out;
    e->dest->pub.next_output_byte = e->dest->buffer;
    e->dest->pub.free_in_buffer = kPiece;
    e->dest->pub.init_destination = init_destination;
    e->dest->pub.empty_output_buffer = empty_output_buffer;
    e->dest->pub.term_destination = term_destination;
    cinfo->dest = &e->dest->pub;
    const uint32_t width = uint32_t(locked.bounds.right - locked.bounds.left);
    const uint32_t height = uint32_t(locked.bounds.bottom - locked.bounds.top);
    // Blue, green, red and a spare byte in memory go to the library as they lie.
    const bool asTheyLie = locked.bytesPerPixel == 4 && locked.shifts[1] == 16 &&
                           locked.shifts[2] == 8 && locked.shifts[3] == 0 && locked.bits[1] == 8;
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = asTheyLie ? 4 : 3;
    cinfo->in_color_space = asTheyLie ? JCS_EXT_BGRX : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; quality and gamma come
    // after, or the defaults would overwrite them.
    jpeg_set_defaults(cinfo);
    if (fileInfo) {
        // Compression runs against quality: 0 gives 100, 128 gives 127 * 100 / 255 = 49, and 255
        // gives 0, which the library raises to its lowest quality. Without file info the library's
        // default quality stays.
        jpeg_set_quality(cinfo, (255 - fileInfo->compression) * 100 / 255, TRUE);
        if (fileInfo->gamma != 0) cinfo->input_gamma = fileInfo->gamma;
    }
    jpeg_start_compress(cinfo, TRUE);
    e->scanline = static_cast<uint8_t*>(MemoryAllocate(3 * width + 1));
    if (!e->scanline) return kTSErrMemory;
    TSError result = kTSNoError;
    auto* base = static_cast<uint8_t*>(locked.baseAddress);
    for (uint32_t y = 0; y < height; y++) {
        JSAMPROW row = base + size_t(y) * uint32_t(locked.rowBytes);
        if (!asTheyLie) {
            // Other pixel layouts are turned into red, green, blue triples one pixel at a time
            // through the image's colour reader.
            for (uint32_t x = 0; x < width; x++) {
                DT_Color c;
                DT_ImageGetRawColor(image, nullptr, int32_t(x), int32_t(y), &c);
                e->scanline[3 * x] = c.red, e->scanline[3 * x + 1] = c.green, e->scanline[3 * x + 2] = c.blue;
            }
            row = e->scanline;
        }
        if (jpeg_write_scanlines(cinfo, &row, 1) == 0) result = kDTErrSystem;
    }
    // Finishing flushes the last partial piece through term_destination; it raises an error if
    // rows are missing, so a failed write skips it.
    if (!result) jpeg_finish_compress(cinfo);
    return result;
}

}  // namespace

extern "C" {

uint8_t JPEG_CheckFileType(const uint8_t* head, uint32_t length) {
    // The text sits at bytes 6 to 10 with its terminating zero, which is why five bytes are
    // compared and at least eleven are required.
    return length > 10 && head[0] == 0xFF && head[2] == 0xFF && std::memcmp(head + 6, "JFIF", 5) == 0;
}

TSError JPEG_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask, DT_AlphaInfo* alpha,
                    DT_FileInfo* info) {
    *image = nullptr;
    // The outputs are set before anything can fail, so an early return leaves no stale values; no
    // mask is ever produced.
    if (mask) *mask = nullptr;
    if (alpha) DT_AlphaInfoDefaults(alpha);
    if (info) DT_FileInfoDefaults(info);
    auto* d = static_cast<JpegDecode*>(MemoryAllocateClear(sizeof(JpegDecode)));
    if (!d) return kTSErrMemory;
    SetUpErrors(&d->err);
    TSError err = DecodeSteps(d, cursor, info);
    if (d->created) jpeg_destroy_decompress(&d->cinfo);
    // The image is unlocked before it is either disposed of or handed to the caller.
    if (d->locked) DT_ImageUnlock(d->image, nullptr);
    if (d->src) MemoryDeallocate(d->src->buffer);
    MemoryDeallocate(d->src);
    MemoryDeallocate(d->rows);
    // On failure, rows already decoded are thrown away with the image, and the caller's pointer
    // stays null.
    if (err) DT_ImageDispose(d->image);
    else *image = d->image;
    MemoryDeallocate(d);
    return err;
}

TSError JPEG_Encode(DT_Buffer* out, DT_Image image, DT_Image, const DT_AlphaInfo*,
                    const DT_FileInfo* info) {
    DT_ImageInfo locked;
    if (TSError err = DT_ImageLock(image, nullptr, &locked, nullptr)) {
        DT_BufferReset(out);
        return err;
    }
    auto* e = static_cast<JpegEncode*>(MemoryAllocateClear(sizeof(JpegEncode)));
    // Stands as the result when the state block can't be allocated.
    TSError err = kTSErrMemory;
    if (e) {
        SetUpErrors(&e->err);
        err = EncodeSteps(e, out, image, locked, info);
        if (e->created) jpeg_destroy_compress(&e->cinfo);
        if (e->dest) MemoryDeallocate(e->dest->buffer);
        MemoryDeallocate(e->dest);
        MemoryDeallocate(e->scanline);
        MemoryDeallocate(e);
    }
    DT_ImageUnlock(image, nullptr);
    // Full pieces may already have been written when an error strikes, so the output is reset
    // rather than left with half a file.
    if (err) DT_BufferReset(out);
    return err;
}

}  // extern "C"
