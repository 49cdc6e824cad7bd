/* The lobby's arena and chat box: the game draws them itself, over the lobby page's two
 * borders, straight into the window's pixels. Each member's sprite stands where its last
 * position packet put it, with its name under it; the chat box shows each member's line,
 * in member order, so the picture does not depend on which line came first. */
#include <stdio.h>
#include <string.h>

#include "act2.h"

static DT_Image gSprite = NULL;
static DT_Surface gSurface = NULL;
static DemoTextAreas gArenaText;

static const DT_Color kGround = {255, 40, 52, 64};
static const DT_Color kPaper = {255, 252, 249, 240};
static const DT_Color kInk = {255, 40, 34, 26};
static const DT_Color kMemberColors[kDemoMembers] = {{255, 232, 176, 64}, {255, 96, 176, 232}};

static TSError LoadSprite(void) {
    Indirect data = NULL;
    TSError error;
    if (gSprite) return 0;
    error = FT_FileLoad((FT_PathID)DemoWindowFolder(), (FT_PathID) "gem.png", 1u << 20, 0, &data);
    if (!error) error = DT_ImageFileLoad(data, &gSprite, NULL, NULL, NULL);
    IndirectDeallocate(data);
    return error;
}

/* The interior of the page's item named name: inside its outline and below its title. */
static int Interior(const char* name, DT_Rect* r) {
    IT_View view = DemoWindowView();
    int32_t index = view ? IT_ViewGetNamedItem(view, name) : -1;
    if (index < 0 || IT_ViewGetItemRect(view, index, r) != 0) return 0;
    r->left += 6;
    r->right -= 6;
    r->top += 12;
    r->bottom -= 6;
    return 1;
}

/* Draws text with its left end at (x, baseline) and records where it went. */
static void Text(int32_t x, int32_t baseline, const char* text, int16_t face,
                 const DT_Color* color) {
    DT_TextInfo info;
    int32_t length = (int32_t)strlen(text);
    DT_Rect r;
    DT_SetTextAttributes(gSurface, color, "sans", 0, 11, face, kDTAlignLeft);
    DT_GetTextInfo(gSurface, &info);
    r = DT_GetRect(x - 2, baseline - info.ascent - 2,
                   x + DT_GetTextWidth(gSurface, text, length) + 2, baseline + info.descent + 2);
    if (gArenaText.count < kDemoMaxTextAreas) gArenaText.areas[gArenaText.count++] = r;
    DT_DrawTextAt(gSurface, x, baseline, text, length);
}

static TSError DrawSprite(const DT_Rect* arena, const DemoPlayer* p, uint16_t member, int self) {
    DT_AlphaInfo own = {kDTAlphaInline, 255, 0, 0, 0};
    DT_Rect r = DT_GetRect(arena->left + p->x, arena->top + p->y, arena->left + p->x + 64,
                           arena->top + p->y + 64);
    DT_Rect ring = r;
    char label[48];
    TSError error;
    DT_RectInset(&ring, -3, -3);
    DT_SetLineAttributes(gSurface, &kMemberColors[member], NULL, &gDT_PatternBlack, self ? 2 : 1);
    DT_FrameRect(gSurface, &ring);
    error = DT_ImageCopy(gSurface, &r, 0, gSprite, NULL, &own, NULL);
    snprintf(label, sizeof label, "%s%s", p->name, self ? " *" : "");
    Text(r.left, r.bottom + 16, label, 1, &kMemberColors[member]);
    return error;
}

int DemoArenaDraw(const DemoPlayer players[kDemoMembers], uint16_t self) {
    DT_Rect arena, chat;
    int32_t baseline;
    uint16_t m;
    TSError error = LoadSprite();
    if (error) return DemoFail("loading the sprite", error);
    if (!gSurface) gSurface = DT_SurfaceCreateFromWindow(IT_ViewFindWindow(DemoWindowView()));
    if (!gSurface) return DemoFail("reaching the window's pixels", kTSErrMemory);
    if (!Interior("arena", &arena) || !Interior("chat", &chat))
        return DemoFail("the lobby page's arena", kTSErrNotFound);
    gArenaText.count = 0;
    DT_BlendRect(gSurface, &arena, &kGround);
    DT_BlendRect(gSurface, &chat, &kPaper);
    for (m = 0; m < kDemoMembers && !error; ++m)
        if (players[m].known) error = DrawSprite(&arena, &players[m], m, m == self);
    baseline = chat.top + 16;
    for (m = 0; m < kDemoMembers; ++m) {
        const char* colon = strchr(players[m].chat, ':');
        char who[40];
        size_t n;
        if (!players[m].chat[0]) continue;
        n = colon ? (size_t)(colon - players[m].chat) : 0;
        if (n >= sizeof who) n = sizeof who - 1;
        memcpy(who, players[m].chat, n);
        who[n] = 0;
        Text(chat.left + 4, baseline, who, 1, &kMemberColors[m]);
        Text(chat.left + 4, baseline + 15, colon ? colon + 2 : players[m].chat, 0, &kInk);
        baseline += 40;
    }
    if (!error) error = DT_SurfaceBlit(gSurface);
    return error ? DemoFail("drawing the arena", error) : 0;
}

void DemoArenaTextAreas(int withArena) {
    gDemoTextAreas = gArenaText;
    if (!withArena) gDemoTextAreas.count = 0;
}

void DemoArenaClose(void) {
    DT_SurfaceDispose(gSurface);
    DT_ImageDispose(gSprite);
    gSurface = NULL;
    gSprite = NULL;
}
