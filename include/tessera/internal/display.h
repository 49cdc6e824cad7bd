/*
 * Tessera display tool, internal layer: the surface header and its records, the
 * image record that the blitters, image operations and codecs read, the palette and
 * colour-table bridge, and the procedure slots through which the context, printer
 * and window layers plug into surfaces. Exported under these names so that every
 * part of the library can reach them; a game has no need of them.
 */
#ifndef TESSERA_INTERNAL_DISPLAY_H
#define TESSERA_INTERNAL_DISPLAY_H

#include "tessera/display.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first three words of every record in a surface: the surface, the surface
 * again, and the surface's owner word for that record's role (the handle value). */
typedef struct DT_RecordHead {
    DT_Surface surface;
    DT_Surface surfaceAgain;
    DT_Surface owner;
} DT_RecordHead;

/* The leading fields of a context record; the context layer's own record begins with
 * them and goes on with its own fields. */
typedef struct DT_ContextRecord {
    DT_RecordHead head;
    CGrafPtr port;     /* the port drawn into */
    WindowRef window;  /* the window whose port it is, or null */
} DT_ContextRecord;

/* The leading field of a printer record; the printer layer's record goes on. */
typedef struct DT_PrinterRecord {
    DT_RecordHead head;
} DT_PrinterRecord;

/* Image record flag bits (bit n is 1 << n). */
enum {
    kDTImageFollowsBounds = 0,   /* bounds follow the window or screen */
    kDTImageFixedDevice = 2,     /* the device has a fixed colour table */
    kDTImageCallerInverse = 3,   /* inverse holds the inverse of a caller's palette */
    kDTImagePortDrawing = 4,     /* pixels last handed out for drawing through the port */
    kDTImageDirectAccess = 5,    /* pixels last handed out for direct access */
    kDTImageToScreen = 30,       /* copies to the window go straight to the screen */
    kDTImageTempMemory = 31      /* storage taken while gInTempMem was set */
};

/* Backing stores. */
enum {
    kDTImagePrivate = 0,     /* private storage (a pixel map or an off-screen world) */
    kDTImageWindowPort = 1,  /* the window's own buffered port */
    kDTImageScreenWorld = 2  /* private off-screen world copied straight to the screen */
};

/* The image record. Channel arrays are alpha, red, green, blue. lockCount changes only
 * through AtomicIncrement, flag bits 3 and 30 only through AtomicMaskApply and
 * AtomicMaskClear. The fields from bytesPerPixel through kind describe the backing
 * store and travel together in _DT_ImageReplace, with the palette and inverse table. */
typedef struct DT_ImageRecord {
    DT_RecordHead head;
    int32_t bytesPerPixel;      /* 1, 2 or 4 */
    int32_t depth;              /* 8, 16 or 32: bytesPerPixel x 8 */
    uint32_t flags;
    int32_t lockCount;
    uint32_t stamp;
    uint8_t reserved;           /* always 0 */
    uint8_t bits[4];
    uint8_t shifts[4];
    uint8_t masks[4];
    uint16_t multipliers[4];
    DT_Rect bounds;
    int32_t rowBytes;
    uint8_t* baseAddress;       /* pixel (left, top) while locked, else null */
    PixMapHandle pixMap;
    GDHandle device;            /* the screen the surface is tied to, or null */
    WindowRef window;           /* the window of a window surface, or null */
    GWorldPtr world;            /* the off-screen world of kinds 0 and 2, or null */
    CGrafPtr port;              /* the window's port for kind 1, or null */
    uint32_t colorSeed;         /* the colour table's seed when the record was filled */
    int32_t kind;               /* kDTImagePrivate, kDTImageWindowPort, kDTImageScreenWorld */
    DT_Palette palette;         /* count 0 for direct images */
    uint8_t inverse[4096];      /* nearest palette index by (r4 << 8) | (g4 << 4) | b4 */
    uint8_t* ownInverse;        /* the image's own table, kept aside while flag 3 is set */
} DT_ImageRecord;

/* The surface header: six pointer-sized words. The header and its records are one
 * memory block. */
typedef struct DT_SurfaceHeader {
    DT_Surface contextOwner;
    DT_Surface imageOwner;
    DT_Surface printerOwner;
    DT_ContextRecord* context;
    DT_ImageRecord* image;
    DT_PrinterRecord* printer;
} DT_SurfaceHeader;

/* What the layers above images register so that surfaces can hold their records:
 * record sizes and the procedures that the surface code calls. A layer fills its slots
 * before it makes its first surface; a null procedure is not called. */
typedef struct DT_SurfaceRoles {
    uint32_t contextSize;   /* bytes of a context record, at least sizeof(DT_ContextRecord) */
    uint32_t printerSize;   /* bytes of a printer record, at least sizeof(DT_PrinterRecord) */
    void (*contextDispose)(DT_ContextRecord* context);
    /* Returns the printer's status word. */
    int32_t (*printerDispose)(DT_PrinterRecord* printer);
    /* The first lock's check of a window or screen surface: 0 or an error, *changed set
     * when the backing store no longer matches the record. */
    TSError (*surfaceCheck)(DT_Surface surface, uint8_t* changed);
    /* Rebuilds a changed backing store and refills the record: 0, -7004 or -7300. */
    TSError (*surfaceRebuild)(DT_ImageRecord* image);
    /* Pins and unpins the pixels of a window's port (kind 1 with a window), setting
     * pixMap, rowBytes and baseAddress on lock: 0 or the port's error. */
    TSError (*windowLock)(DT_ImageRecord* image);
    TSError (*windowUnlock)(DT_ImageRecord* image);
} DT_SurfaceRoles;

/* The slots the context, printer and window layers fill at their open; read by every
 * surface call. Filled on the game's thread before the first surface is made. */
TS_API extern DT_SurfaceRoles gDT_SurfaceRoles;

/* Surfaces. Each pointer argument that is not null asks for that record and receives
 * its address; the records are cleared and their heads set. Null when memory runs out. */
TS_API DT_Surface _DT_SurfaceCreate(DT_ContextRecord** context, DT_PrinterRecord** printer,
                                    DT_ImageRecord** image);
TS_API int32_t _DT_SurfaceDispose(DT_Surface surface);
TS_API DT_ContextRecord* _DT_SurfaceGetContext(DT_Surface surface);
TS_API DT_ImageRecord* _DT_SurfaceGetImage(DT_Surface surface);
TS_API DT_PrinterRecord* _DT_SurfaceGetPrinter(DT_Surface surface);
TS_API DT_ContextRecord* _DT_ContextGetContext(DT_Context context);
TS_API DT_ImageRecord* _DT_ImageGetImage(DT_Image image);
TS_API DT_PrinterRecord* _DT_PrinterGetPrinter(DT_Printer printer);
/* The mask's image record, or null for a null mask. */
TS_API DT_ImageRecord* _DT_SurfaceGetAlpha(DT_Image mask);
TS_API DT_ImageRecord* _DT_ImageGetAlpha(DT_Image mask);

/* Images. */
TS_API TSError _DT_ImageLock(DT_Image image, DT_Image mask, uint8_t* rebuilt);
TS_API void _DT_ImageUnlock(DT_Image image, DT_Image mask);
/* Frees the record's backing store and clears device, window, world, port, pixMap and
 * baseAddress. */
TS_API void _DT_ImageDispose(DT_ImageRecord* image);
/* Exchanges the backing stores of two images: the fields from bytesPerPixel through
 * kind, the palette and the inverse tables. */
TS_API void _DT_ImageReplace(DT_Image a, DT_Image b);
/* Bytes per pixel (1, 2 or 4) of a format code, or -1 for a code outside the table;
 * fills the channel arrays (alpha first) and sets *reserved to 0. */
TS_API int32_t _DT_ImageCalcFormat(int32_t format, uint8_t* reserved, uint8_t bits[4],
                                   uint8_t shifts[4], uint8_t masks[4],
                                   uint16_t multipliers[4]);
/* The stamp for the record's depth and channels; depth 8 takes the next counter value. */
TS_API uint32_t _DT_ImageCalcStamp(const DT_ImageRecord* image);
/* Puts the inverse of a caller's palette in the record's inverse table and sets flag 3,
 * keeping the image's own table aside (once): 0, or -7004 with nothing changed when there
 * is no memory to keep it. _DT_ImageRestoreInverse puts it back and clears the flag; the
 * first lock and the last unlock restore it. */
TS_API TSError _DT_ImageUseCallerInverse(DT_ImageRecord* image, const DT_Palette* palette);
TS_API void _DT_ImageRestoreInverse(DT_ImageRecord* image);

/* Palettes and colour tables. */
TS_API void _DT_PaletteToInverse(uint8_t* inverse, const DT_Palette* palette);
TS_API void _DT_MacCTabToInverse(uint8_t* inverse, CTabHandle table);
TS_API void _DT_MacCTabToPalette(DT_Palette* palette, CTabHandle table, uint8_t setAlpha);
TS_API void _DT_PaletteToMacCTab(CTabHandle table, const DT_Palette* palette);
TS_API void _DT_GrayscaleMacCTab(CTabHandle table, int32_t bits, uint8_t invert);
/* Makes the key entry's colour unique in the table; 1 when it changed the table (which
 * then has a new seed). */
TS_API uint8_t _DT_MacCTabPrepareKeyColor(CTabHandle table, uint8_t keyIndex);

/* Pixel maps. */
/* An off-screen world drawing into the pixel map, which stays the caller's; null when
 * memory runs out. */
TS_API GWorldPtr _DT_MacPixMapToMacGWorld(PixMapHandle pixMap);
/* The caller's block for a temporary image surface over a pixel map. */
typedef struct DT_StuffedImage {
    DT_SurfaceHeader header;
    DT_ImageRecord image;
} DT_StuffedImage;
/* Sets up the caller's block as an image-only surface over the pixel map without
 * allocating; returns the surface. The block is never disposed; the pixel map stays
 * the caller's. */
TS_API DT_Image _DT_StuffMacPixMap(PixMapHandle pixMap, DT_StuffedImage* block);
/* Detaches the image's pixel map, disposes the surface and returns the pixel map. */
TS_API PixMapHandle _DT_StripMacPixMap(DT_Image image);

/* Image file codecs. Each format has one slot, in the order the recogniser asks them; a
 * codec fills its three procedures when it joins the library, and a slot without them
 * treats its format as unknown (-7301). */
typedef uint8_t (*DT_CheckFileTypeProc)(const uint8_t* head, uint32_t length);
typedef TSError (*DT_DecodeProc)(DT_Buffer* cursor, DT_Image* image, DT_Image* mask,
                                 DT_AlphaInfo* alpha, DT_FileInfo* info);
typedef TSError (*DT_EncodeProc)(DT_Buffer* out, DT_Image image, DT_Image mask,
                                 const DT_AlphaInfo* alpha, const DT_FileInfo* info);

typedef struct DT_ImageCodec {
    uint32_t format;  /* the code the recogniser gives */
    uint32_t alias;   /* the other code loading and saving take */
    DT_CheckFileTypeProc check;
    DT_DecodeProc decode;
    DT_EncodeProc encode;
} DT_ImageCodec;

enum {
    kDTCodecBMP,
    kDTCodecGIF,
    kDTCodecJPEG,
    kDTCodecPNG,
    kDTCodecPICT,
    kDTCodecPPAT,
    kDTCodecTGA,
    kDTCodecCount
};

/* The codec of each image file format, by kDTCodec* index; an empty slot makes its
 * format unknown to loading and saving (-7301). Constant after start-up; tests may
 * empty slots. */
TS_API extern DT_ImageCodec gDT_ImageCodecs[kDTCodecCount];
/* Drawing contexts. */
/* Fills a context record in place for the port (or, when port is null, the window's
 * port): saves the clip always and, when saveState is non-zero, the colours, pen and
 * text settings to restore at dispose. Keeps the record's alignment, text info and font
 * name. 0, -7004 when the clip cannot be copied, -7003 when the window has no port. */
TS_API TSError _DT_ContextCreate(DT_ContextRecord* context, WindowRef window, CGrafPtr port,
                                 uint8_t saveState);
/* Puts the saved port state back (when saved), frees the saved clip, clears port and
 * window. */
TS_API void _DT_ContextDispose(DT_ContextRecord* context);
/* The drawing bracket: a context on an image surface locks that image. */
TS_API TSError _DT_ContextLock(DT_ContextRecord* context);
TS_API void _DT_ContextUnlock(DT_ContextRecord* context);
/* Resolves a font name list into out (256 bytes): the first installed entry, with
 * underscores made blanks, or a generic word's first installed font (SYSTEM,
 * MONOSPACE, FIXED, SANS-SERIF, SANS, SERIF). Entries are separated by any byte but
 * ASCII letters, blanks, underscores and hyphens. Returns out, or null with out "".
 * The port is not consulted. */
TS_API char* _DT_GetFontByNameList(CGrafPtr port, const char* list, char* out);

/* What the window layer plugs into contexts; a null procedure means no windows. */
typedef struct DT_WindowProcs {
    /* The window's port, or null. */
    CGrafPtr (*port)(WindowRef window);
    /* Copies the window's update region into out: 0 or -7004. */
    TSError (*getUpdate)(WindowRef window, DT_Region out);
    /* Adds the area to (invalidate) or removes it from (validate) the window's update
     * region; a null area validates the whole port. 0 or -7004. */
    TSError (*invalidate)(WindowRef window, DT_Region area);
    TSError (*validate)(WindowRef window, DT_Region area);
    /* Shows the port's buffer on the screen. */
    void (*flush)(CGrafPtr port);
} DT_WindowProcs;

/* The window layer's procedures for contexts on windows; DT_Open fills empty slots
 * with the host windows' own. A null slot makes its call fail as without a window. */
TS_API extern DT_WindowProcs gDT_WindowProcs;

/* The run-length decoder of BMP files (RLE8, or RLE4 when rle4 is set): builds rows of
 * rowLength indices in row (scratch holds at least 256 bytes) and stores each into the
 * image through DT_ImageSetRawPixels, bottom-up for a positive height; rowCount is
 * |height|. Returns 0 once every row is stored, or -7302 when the data ends first. */
TS_API TSError _BMP_DecodePixels(DT_Buffer* cursor, DT_Image image, uint8_t* scratch,
                                 uint8_t* row, uint32_t rowLength, int32_t height,
                                 uint8_t rle4, uint32_t rowCount);
/* Reverses count colours in place. */
TS_API void _TGA_ReverseColors(DT_Color* colors, uint32_t count);

/* Fills the surface's image record from its backing store: the window (kind
 * kDTImageWindowPort; store is the WindowRef) or an off-screen world (store is the
 * GWorldPtr). Channels from the store's depth (16 bits 1-5-5-5, 32 bits 8-8-8-8), flags
 * as given plus kDTImageFixedDevice for a fixed device and kDTImageToScreen for kind 2,
 * bounds the store's port rectangle, lock count 0. 0, or -7300 without a port or pixel
 * map. */
TS_API TSError _DT_SurfaceRefresh(DT_Surface surface, void* store, GDHandle device,
                                  WindowRef window, uint32_t flags, int32_t kind);
/* Exchanges two surfaces' backing stores: the images as _DT_ImageReplace does, and the
 * contexts' ports, windows and drawing state; each image's port follows its context. */
TS_API void _DT_SurfaceReplace(DT_Surface a, DT_Surface b);

/* Displays (see tessera/display.h). Each runs the set-up first where the public call
 * does. */
/* Once: looks up the full-screen procedures (-7004 when missing; tried again next time)
 * and installs the quit procedure; every time: refreshes the list. */
TS_API TSError _DT_DisplayPreflight(void);
TS_API TSError _DT_DisplayLoadSymbols(void);
/* Refreshes gDT_DisplayList from the host: 0, -7300, -7004. */
TS_API TSError _DT_DisplayLoadDisplays(void);
/* The record display names (0 the main screen, -1 none), or null. */
TS_API DT_Display* _DT_DisplayLookup(DT_DisplayRef display);
TS_API TSError _DT_DisplayGetInfo(DT_Display* record, DT_DisplayInfo* info);
TS_API uint32_t _DT_DisplayCountModes(DT_Display* record);
TS_API TSError _DT_DisplayGetModeByIndex(DT_Display* record, uint32_t index, DT_DisplayMode* mode);
TS_API TSError _DT_DisplayGetModes(DT_Display* record, uint32_t max, DT_DisplayMode* modes,
                                   uint32_t* count);
TS_API TSError _DT_DisplaySetMode(DT_Display* record, uint32_t modeID, uint8_t byID,
                                  uint32_t depth, uint8_t setDepth);
TS_API TSError _DT_DisplaySetColors(DT_Display* record, const DT_Palette* palette);
TS_API TSError _DT_DisplayCycleColors(DT_Display* record, uint32_t first, uint32_t count,
                                      int32_t shift);
TS_API uint8_t _DT_DisplayCanSetColors(DT_Display* record);
/* Reads a host mode description (a const SysDisplayMode*) into mode: 0, or -7300 when a
 * key is missing. */
TS_API TSError ParseModeDictionary(const void* dictionary, DT_DisplayMode* mode);

/* Full screen, blanking window, gamma. */
TS_API TSError _DT_FullscreenEnter(DT_Display* record);
TS_API TSError _DT_FullscreenSuspend(void);
TS_API TSError _DT_FullscreenResume(void);
TS_API TSError _DT_FullscreenLeave(void);
TS_API TSError _DT_DisplayCaptureState(DT_Display* record, DT_DisplayState* state);
TS_API TSError _DT_DisplayRestoreState(DT_Display* record, DT_DisplayState* state);
/* Frees the state's palette and clears the state. */
TS_API void _DT_DisplayDisposeState(DT_Display* record, DT_DisplayState* state);
TS_API TSError _DT_BlankingCreate(DT_Display* record, WindowRef* window, const DT_Color* color);
TS_API void _DT_BlankingResize(void);
TS_API void _DT_BlankingUpdate(void);
TS_API void _DT_BlankingDispose(void);
TS_API TSError _DT_ShowMenuBar(void);
TS_API TSError _DT_HideMenuBar(void);
TS_API uint8_t _DT_IsMenuBarVisible(void);
TS_API uint8_t _DT_DisplayCanSetGamma(DT_Display* record);
TS_API TSError _DT_DisplayFade(DT_DisplayRef display, const DT_Color* color, uint32_t percent,
                               uint32_t durationMs, uint8_t linear, uint8_t hueOnly);
/* The screen's transfer tables resampled to 256 values, or null. */
TS_API DT_GammaTable* _DT_GammaGetTable(DT_Display* record);
TS_API TSError _DT_GammaSetTable(DT_Display* record, const DT_GammaTable* table);
TS_API DT_GammaTable* _DT_GammaCopyTable(const DT_GammaTable* table);
TS_API void _DT_GammaColorTable(DT_GammaTable* table, const DT_Color* color);
TS_API void _DT_GammaStepTable(DT_GammaTable* out, const DT_GammaTable* from, const DT_GammaTable* to,
                               uint32_t numerator, uint32_t denominator, const DT_Color* color,
                               uint8_t hueOnly);
TS_API void _DT_GammaDisposeTable(DT_GammaTable* table);
/* The quit procedure: leaves full screen and sets every base gamma back. */
TS_API void _DT_DisplayCleanup(void);

/* Printers: starts the job on a printer record (0 or the job's error), and ends it
 * (the surface's disposal calls it), returning the final status. */
TS_API TSError _DT_PrinterCreate(DT_PrinterRecord* record);
TS_API int32_t _DT_PrinterDispose(DT_PrinterRecord* record);

/* The deepest screen under the window's content, else the deepest of the whole desktop. */
TS_API GDHandle _DT_MacWindowToScreen(WindowRef window);
/* 1 when another window may cover part of the window's content: the window is not live,
 * invisible or empty, or a visible window in front of it meets its content once grown
 * by a margin of its level (10 for utility windows, 0 for the menu bar and status items,
 * 20 for others). */
TS_API uint8_t _DT_IsWindowObscured(WindowRef window);
/* 1 when the window can be drawn on the screen directly: this process is in front, the
 * window is visible, has nothing waiting for an update and is not obscured. */
TS_API uint8_t _DT_IsWindowBlittable(WindowRef window);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_INTERNAL_DISPLAY_H */
