/* The scene: an 800 x 600 picture composed off-screen from the decoded assets. A tiled
 * mosaic background; a title band with the rosette picture; the sunset photo framed with a
 * shadow; a card for every kind of transparency, each sprite scaled; a paragraph of text in a
 * box; thumbnails of every format; frames, lines and regions as ornaments. Every text drawn is recorded as a text area: only
 * there may a golden comparison allow differences, since only there are fonts rasterised. */
#include <stdio.h>
#include <string.h>

#include "demo.h"

static const DT_Color kInk = {255, 250, 244, 232};
const DT_Color kDemoGold = {255, 255, 214, 120};
#define kGold kDemoGold
static const DT_Color kShadow = {110, 0, 0, 0};
static const DT_Color kPanel = {175, 24, 16, 30};
static const DT_Color kVeil = {200, 24, 16, 30};
static const DT_Color kCard = {196, 250, 242, 228};
static const DT_Color kCardInk = {255, 52, 36, 40};

DemoTextAreas gDemoTextAreas;

/* Records where text was drawn, padded by a few pixels for antialiasing. */
static void RecordText(const DT_Rect* r) {
    if (gDemoTextAreas.count < kDemoMaxTextAreas) {
        DT_Rect* a = &gDemoTextAreas.areas[gDemoTextAreas.count++];
        *a = *r;
        DT_RectInset(a, -3, -3);
    }
}

/* Draws Mac Roman text with its baseline at y, aligned on x, and records its area. */
static TSError Text(DT_Context c, int32_t x, int32_t y, const char* text) {
    int32_t length = (int32_t)strlen(text), width = DT_GetTextWidth(c, text, length), align;
    DT_TextInfo info;
    DT_Rect r;
    DT_GetTextAlign(c, &align);
    DT_GetTextInfo(c, &info);
    r.left = align == kDTAlignLeft ? x : align == kDTAlignRight ? x - width : x - width / 2;
    r.right = r.left + width;
    r.top = y - info.ascent;
    r.bottom = y + info.descent;
    RecordText(&r);
    return DT_DrawTextAt(c, x, y, text, length);
}

static void Font(DT_Context c, const DT_Color* color, int16_t size, int16_t face, int32_t align) {
    DT_SetTextAttributes(c, color, "sans", 0, size, face, align);
}

/* A translucent panel with a shadow and a one-pixel light rim. */
static void Panel(DT_Context c, const DT_Rect* r, const DT_Color* fill) {
    DT_Rect shadow = *r;
    const DT_Color rim = {255, 255, 255, 255};
    DT_RectOffset(&shadow, 5, 6);
    DT_BlendRect(c, &shadow, &kShadow);
    DT_BlendRect(c, r, fill);
    DT_SetLineAttributes(c, &rim, NULL, &gDT_PatternBlack, 1);
    DT_FrameRect(c, r);
}

/* A diamond outline recorded as a region, then painted: the title band's ornament. */
static TSError Diamond(DT_Context c, int32_t cx, int32_t cy, int32_t radius, const DT_Color* color) {
    DT_Region region = DT_RegionCreate();
    TSError error = region ? kTSNoError : kTSErrMemory;
    if (!error) error = DT_DefineRegionBegin(c, region);
    if (!error) {
        DT_DrawLine(c, cx, cy - radius, cx + radius, cy);
        DT_DrawLineTo(c, cx, cy + radius);
        DT_DrawLineTo(c, cx - radius, cy);
        DT_DrawLineTo(c, cx, cy - radius);
        error = DT_DefineRegionEnd(c, region);
    }
    if (!error) {
        DT_SetFillColor(c, color);
        DT_SetFillPattern(c, &gDT_PatternBlack);
        error = DT_PaintRegion(c, region);
    }
    DT_RegionDispose(region);
    return error;
}

static DT_Rect Size(DT_Image image) {
    DT_Rect r;
    DT_ImageGetRect(image, &r);
    return r;
}

/* The rectangle of the image scaled by factor, centred on (cx, cy). */
static DT_Rect Scaled(DT_Image image, int32_t factor, int32_t cx, int32_t cy) {
    DT_Rect r = Size(image);
    int32_t w = (r.right - r.left) * factor, h = (r.bottom - r.top) * factor;
    return DT_GetRect(cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h);
}

/* The background: the mosaic tile repeated over the whole scene, darker toward the bottom. */
static TSError Background(DT_Surface scene, DT_Context c, const DemoAsset* tile) {
    DT_Rect all = DT_GetRect(0, 0, kDemoWidth, kDemoHeight);
    TSError error = DT_ImageTile(scene, &all, NULL, 0, tile->image, NULL, NULL);
    int32_t y;
    for (y = 0; !error && y < kDemoHeight; y += 20) {
        DT_Rect band = DT_GetRect(0, y, kDemoWidth, y + 20);
        DT_Color shade = {(uint8_t)(20 + y * 90 / kDemoHeight), 20, 10, 30};
        error = DT_BlendRect(c, &band, &shade);
    }
    return error;
}

/* The title band: the rosette picture with its key colour, the name, a chain of diamonds. */
static TSError TitleBand(DT_Context c, const DemoAsset* rosette) {
    DT_Rect band = DT_GetRect(0, 0, kDemoWidth, 64);
    DT_Rect badge = DT_GetRect(8, 4, 64, 60);
    DT_Color dark = {200, 18, 12, 24};
    TSError error;
    int32_t i;
    DT_BlendRect(c, &band, &dark);
    DT_SetLineAttributes(c, &kGold, NULL, &gDT_PatternBlack, 2);
    DT_DrawLine(c, 0, 63, kDemoWidth, 63);
    error = DT_DrawImage(c, &badge, rosette->image, NULL, &rosette->alpha, NULL);
    for (i = 0; !error && i < 5; ++i)
        error = Diamond(c, 300 + i * 24, 32, i % 2 ? 5 : 8, i % 2 ? &kInk : &kGold);
    Font(c, &kInk, 34, 1, kDTAlignLeft);
    Text(c, 76, 45, "Tessera");
    Font(c, &kGold, 15, 0, kDTAlignRight);
    Text(c, kDemoWidth - 24, 29, "a game toolkit, end to end");
    Font(c, &kInk, 12, 0, kDTAlignRight);
    Text(c, kDemoWidth - 24, 48, "one chunk file, seven image formats, composed off-screen");
    return error;
}

/* The sunset photo, half as large again, in a white frame with a shadow. */
static TSError Photo(DT_Context c, const DemoAsset* sunset) {
    DT_Rect frame = DT_GetRect(20, 80, 20 + 392, 80 + 248);
    DT_Rect photo = frame;
    const DT_Color white = {255, 250, 246, 236};
    DT_RectInset(&photo, 4, 4);
    Panel(c, &frame, &white);
    DT_SetFillColor(c, &white);
    DT_PaintRect(c, &frame);
    return DT_DrawImage(c, &photo, sunset->image, NULL, NULL, NULL);
}

/* The text box, lined with the woven pattern under a dark veil; the paragraph itself is
 * text.c's. */
static TSError Paragraph(DT_Context c, const DemoAsset* weave) {
    DT_Rect box = DT_GetRect(430, 80, kDemoWidth - 20, 328);
    DT_Rect inner = box;
    TSError error;
    Panel(c, &box, &kPanel);
    DT_RectInset(&inner, 1, 1);
    error = DT_DrawImageTile(c, &inner, NULL, weave->image, NULL, NULL, NULL);
    if (!error) error = DT_BlendRect(c, &inner, &kVeil);
    if (error) return error;
    DT_RectInset(&inner, 15, 13);
    RecordText(&inner);
    return DemoDrawParagraph(c, &inner, &kInk);
}

/* One card of the transparency row: a light panel, the sprite drawn one way, a caption. */
static DT_Rect Card(DT_Context c, int32_t index, const char* caption) {
    const int32_t width = 148, gap = 5, left = 20 + index * (width + gap);
    DT_Rect card = DT_GetRect(left, 346, left + width, 346 + 186);
    Panel(c, &card, &kCard);
    Font(c, &kCardInk, 13, 1, kDTAlignCenter);
    Text(c, left + width / 2, card.bottom - 14, caption);
    return card;
}

static TSError TransparencyRow(DT_Surface scene, DT_Context c, const DemoAsset* assets) {
    const DemoAsset* star = &assets[kAssetStar];
    const DemoAsset* gem = &assets[kAssetGem];
    const DemoAsset* jewel = &assets[kAssetJewel];
    const DemoAsset* sunset = &assets[kAssetSunset];
    DT_AlphaInfo own = {kDTAlphaInline, 255, 0, 0, 0};
    DT_AlphaInfo uniform = {kDTAlphaUniform, 140, 0, 0, 0};
    DT_AlphaInfo combined = {kDTAlphaCombined, 110, 0, 0, 0};
    DT_Rect card, r;
    TSError error;
    int32_t cx, cy;

    /* 8-bit mask: the context draws through it. */
    card = Card(c, 0, "8-bit mask");
    cx = (card.left + card.right) / 2, cy = card.top + 78;
    r = Scaled(star->image, 2, cx, cy);
    error = DT_DrawImage(c, &r, star->image, star->mask, NULL, NULL);

    /* Own alpha channel: an image copy applies it. */
    card = Card(c, 1, "own alpha");
    cx = (card.left + card.right) / 2;
    r = Scaled(gem->image, 2, cx, cy);
    if (!error) error = DT_ImageCopy(scene, &r, 0, gem->image, NULL, &own, NULL);

    /* One uniform level over the whole photo. */
    card = Card(c, 2, "uniform level");
    cx = (card.left + card.right) / 2;
    r = DT_GetRect(cx - 64, cy - 40, cx + 64, cy + 40);
    if (!error) error = DT_ImageCopy(scene, &r, 0, sunset->image, NULL, &uniform, NULL);

    /* The mask times a level: a ghost of the star. */
    card = Card(c, 3, "mask x level");
    cx = (card.left + card.right) / 2;
    r = Scaled(star->image, 2, cx, cy);
    if (!error) error = DT_ImageCopy(scene, &r, 0, star->image, star->mask, &combined, NULL);

    /* A key colour: the GIF's transparent index, honoured by the context. */
    card = Card(c, 4, "key colour");
    cx = (card.left + card.right) / 2;
    r = Scaled(jewel->image, 2, cx, cy);
    if (!error) error = DT_DrawImage(c, &r, jewel->image, NULL, &jewel->alpha, NULL);
    return error;
}

/* The footer: a thumbnail of every decoded image with its format's name. */
static TSError Formats(DT_Surface scene, DT_Context c, const DemoAsset* assets) {
    static const char* const kLabels[kAssetCount] = {"BMP", "GIF", "JPEG", "PNG",
                                                       "TGA", "PICT", "PPAT"};
    DT_Rect band = DT_GetRect(0, 548, kDemoWidth, kDemoHeight);
    DT_Color dark = {200, 18, 12, 24};
    TSError error = kTSNoError;
    int32_t i;
    DT_BlendRect(c, &band, &dark);
    DT_SetLineAttributes(c, &kGold, NULL, &gDT_PatternBlack, 2);
    DT_DrawLine(c, 0, 548, kDemoWidth, 548);
    for (i = 0; i < kAssetCount && !error; ++i) {
        const DemoAsset* a = &assets[i];
        int32_t left = 24 + i * 78;
        DT_Rect thumb = DT_GetRect(left, 558, left + 32, 590);
        DT_Rect rim = thumb;
        DT_AlphaInfo key = a->alpha;
        DT_RectInset(&rim, -1, -1);
        DT_SetLineAttributes(c, &kInk, NULL, &gDT_PatternBlack, 1);
        DT_FrameRect(c, &rim);
        if (key.mode != kDTAlphaColorKey) key.mode = kDTAlphaIgnore;
        error = a->alpha.mode == kDTAlphaInline
                    ? DT_ImageCopy(scene, &thumb, 0, a->image, NULL, &a->alpha, NULL)
                    : DT_DrawImage(c, &thumb, a->image, a->mask, &key, NULL);
        Font(c, &kInk, 12, 1, kDTAlignLeft);
        Text(c, left + 40, 579, kLabels[i]);
    }
    return error;
}

TSError DemoComposeScene(DT_Surface scene, const DemoAsset* assets) {
    DT_Context c = scene;
    TSError error;
    gDemoTextAreas.count = 0;
    error = Background(scene, c, &assets[kAssetTile]);
    if (!error) error = TitleBand(c, &assets[kAssetRosette]);
    if (!error) error = Photo(c, &assets[kAssetSunset]);
    if (!error) error = Paragraph(c, &assets[kAssetWeave]);
    if (!error) error = TransparencyRow(scene, c, assets);
    if (!error) error = Formats(scene, c, assets);
    return error;
}
