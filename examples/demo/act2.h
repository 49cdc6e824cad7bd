/* The demo's second act: a start window described in markup, a multiplayer session between
 * two copies of the demo, and sounds. One copy hosts; the other joins it. Each part prints
 * what it does and returns 0, or 1 after saying what failed. */
#ifndef DEMO_ACT2_H
#define DEMO_ACT2_H

#include "demo.h"
#include "tessera/interface.h"
#include "tessera/session.h"
#include "tessera/sound.h"

/* What the second act is asked to do. */
typedef struct DemoActTwoOptions {
    const char* out;      /* absolute folder for the screenshots, the snapshot and the WAV */
    const char* golden;   /* absolute folder of the golden pictures, or null: no comparison */
    const char* data;     /* absolute folder holding interface/ and sounds/ */
    const char* join;     /* null: host; "HOST:PORT": join there; "": ask through the picker */
    const char* name;     /* the player's name */
    int headless;         /* 1: scripted to the end with no one watching */
} DemoActTwoOptions;

/* act2.c: runs the whole second act. */
int DemoActTwo(const DemoActTwoOptions* options);

/* demo.c: the timing table's steps. */
void DemoStepBegin(const char* name);
int DemoStepEnd(int failures);

/* The sprite of each member and the chat line it sent, as this copy last heard them. */
#define kDemoMembers 2
typedef struct DemoPlayer {
    int known;           /* a position was heard */
    int final;           /* the position is the last of its script */
    int32_t x, y;        /* in the arena, pixels */
    char name[32];
    char chat[160];      /* the chat line it sent, "" before it */
} DemoPlayer;

/* ---- window.c: the start window */

/* What the player did in the window; the script reads and clears it. */
typedef struct DemoWindowActions {
    int host, join, leave;  /* the button's action ran */
    int more, back;         /* the link to the about page, and its Back button */
    int language;           /* the language pop-up changed the language */
} DemoWindowActions;
extern DemoWindowActions gDemoActions;

/* Opens the start window on the interface folder (its "index.iml") in the user's languages. */
int DemoWindowOpen(const char* folder);
/* Disposes the window and the string table. */
void DemoWindowClose(void);
/* The view, null once it is gone; the interface folder. */
IT_View DemoWindowView(void);
FT_Path DemoWindowFolder(void);
/* A text of the string table of the window's language (Mac Roman), or key when missing. */
const char* DemoText(const char* key);
/* The language the window shows ("EN"), from its localisation index. */
const char* DemoWindowLanguage(void);
/* Hands waiting events to the interface tool and runs the idle work, waiting up to
 * milliseconds for events. 1 when the user asked to quit. */
int DemoWindowPump(uint32_t milliseconds);
/* Clicks the item of the current page named name (a scripted press and release at its
 * centre) and pumps the events. */
int DemoWindowClick(const char* name);
/* Clicks the field named name and types text into it (letters, blanks and hyphens). */
int DemoWindowType(const char* name, const char* text);
/* The text of the item named name (256 bytes, Mac Roman). */
int DemoWindowText(const char* name, char* out);
/* The current page's NAME. */
const char* DemoWindowPage(void);
/* Writes the window's content as the PNG file name in folder, and compares it with the
 * golden picture of that name in golden when golden is not null. */
int DemoWindowShot(const char* folder, const char* name, const char* golden);

/* ---- arena.c: the lobby's arena and chat, drawn by the game over the lobby page */

/* Draws the players' sprites in the arena and their chat lines in the chat box. */
int DemoArenaDraw(const DemoPlayer players[kDemoMembers], uint16_t self);
/* Makes the text areas of the golden comparison those the last drawing left (withArena 1)
 * or none. */
void DemoArenaTextAreas(int withArena);
/* Frees the sprite image and the drawing surface (before the window goes). */
void DemoArenaClose(void);

/* ---- peer.c: the session */

/* A free UDP port of the loopback, from the system (host byte order). */
uint16_t DemoFreePort(void);
/* Starts a session on a free loopback port; port receives it. */
int DemoSessionHost(uint16_t* port);
/* Joins the session at address ("HOST:PORT", or "" to ask the user through the picker). */
int DemoSessionJoin(const char* address);
/* The session, or null. */
NT_Session* DemoSession(void);
/* This copy's member index. */
uint16_t DemoSessionSelf(void);
/* The other member's index once it is there, else -1; 1 in *gone once it left. */
int32_t DemoSessionOther(int* gone);
/* Sends this member's sprite position to every other member (unreliable). */
int DemoSessionSendPosition(const DemoPlayer* me);
/* Sends a reliable request to the other member: "C" a chat line, "D" done. */
int DemoSessionSendRequest(char kind, const char* text);
/* Takes what arrived: positions and chat lines into players, answers requests; *answers
 * counts the answers to this copy's requests, *done the "D" requests heard. */
void DemoSessionReceive(DemoPlayer players[kDemoMembers], int* answers, int* done);
/* Writes the session's debug snapshot as the file name in folder. */
int DemoSessionSnapshot(const char* folder, const char* name);
/* Leaves the session. */
int DemoSessionLeave(void);
/* Starts this program again as the copy that joins address, writing into out. */
int DemoSpawnGuest(const char* address, const char* out, int headless, long* pid);
/* Waits up to seconds for the guest to end; 0 when it ended with success. */
int DemoWaitGuest(long pid, double seconds);

/* ---- sounds.c: sounds from files, played through the sound tool */

/* Opens the sound tool (headless: into the WAV file path when TESSERA_AUDIO names none)
 * and loads the click (AIFF) and join (WAVE) sounds from folder. */
int DemoSoundsOpen(const char* folder, const char* wavPath, int headless);
/* Plays the click or the join sound. */
void DemoPlayClick(void);
void DemoPlayJoin(void);
/* Closes the sound tool, which finishes the WAV file; then checks that it is not silent
 * when it was written. */
int DemoSoundsClose(void);

#endif
