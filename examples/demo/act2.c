/* The second act's script. The host copy shows the start window, follows its link to the
 * about page and back, types the player's name, clicks "Host", starts the second copy and
 * waits in the lobby; the second copy does the same with its window, clicks "Join" and
 * joins. Each moves its sprite along a fixed path, sending every position to the other, and
 * sends one chat line; once both lines are answered and both sprites have stopped, each
 * takes its screenshot of the lobby and writes the session's snapshot. The host then says
 * it is done, the second copy leaves, and the host leaves after it. Both check what they
 * heard: the other's chat line under its name and its sprite at the end of its path. */
#include <stdio.h>
#include <string.h>

#include "act2.h"

/* Steps of each sprite's path, and how long the exchanges may take. */
#define kSteps 40
#define kExchangeSeconds 30.0
#define kPartingSeconds 25.0

typedef struct Play {
    int role;      /* 0 the host, 1 the copy that joins */
    int step;      /* of this copy's path */
    int answers;   /* to this copy's requests */
    int done;      /* "done" requests heard */
    int chatSent;
    int greeted;   /* the join sound played */
    int quit;      /* the user closed the window */
    char name[256];  /* the player's name as typed, its first 31 characters kept */
    DemoPlayer players[kDemoMembers];
} Play;

static Play gPlay;

/* Where a role's sprite stands at a step of its path, in arena pixels. */
static void PathPosition(int role, int step, int32_t* x, int32_t* y) {
    if (step > kSteps) step = kSteps;
    *x = role == 0 ? 24 + step * 60 / kSteps : 200 - step * 56 / kSteps;
    *y = role == 0 ? 30 + step * 110 / kSteps : 150 - step * 110 / kSteps;
}

static uint64_t Now(void) { return TimerGetMilliseconds(); }

/* One turn of the lobby: events, this copy's next position, what arrived, the chat line,
 * and the arena drawn again. */
static int Tick(const DemoActTwoOptions* o) {
    uint16_t self = DemoSessionSelf();
    DemoPlayer* me = &gPlay.players[self];
    int gone = 0, failures = 0;
    int32_t other = DemoSessionOther(&gone);
    if (DemoWindowPump(o->headless ? 4 : 16)) gPlay.quit = 1;
    me->known = 1;
    StringCopySafe(me->name, gPlay.name, sizeof me->name);
    PathPosition(gPlay.role, gPlay.step, &me->x, &me->y);
    me->final = gPlay.step >= kSteps;
    if (gPlay.step < kSteps) ++gPlay.step;
    if (other >= 0 && !gPlay.greeted) {
        gPlay.greeted = 1;
        printf("session: member %d is here\n", (int)other);
        DemoPlayJoin();
    }
    if (other >= 0 && !gone) failures += DemoSessionSendPosition(me);
    DemoSessionReceive(gPlay.players, &gPlay.answers, &gPlay.done);
    if (other >= 0 && !gone && !gPlay.chatSent) {
        snprintf(me->chat, sizeof me->chat, "%.31s: %.120s", gPlay.name,
                 DemoText(gPlay.role == 0 ? "greeting" : "reply"));
        failures += DemoSessionSendRequest('C', me->chat);
        gPlay.chatSent = 1;
    }
    if (strcmp(DemoWindowPage(), "lobby") == 0) failures += DemoArenaDraw(gPlay.players, self);
    return failures;
}

/* Both chat lines answered and both sprites at the end of their paths. */
static int Exchanged(void) {
    int32_t other = DemoSessionOther(NULL);
    const DemoPlayer* p = other >= 0 && other < kDemoMembers ? &gPlay.players[other] : NULL;
    return p && gPlay.answers >= 1 && p->chat[0] && p->final &&
           gPlay.players[DemoSessionSelf()].final;
}

/* What this copy heard of the other matches what the other was scripted to send. */
static int CheckHeard(void) {
    int32_t other = DemoSessionOther(NULL);
    const DemoPlayer* p = &gPlay.players[other];
    size_t n = strlen(p->name);
    int32_t x, y;
    char text[512];
    PathPosition(1 - gPlay.role, kSteps, &x, &y);
    if (p->x != x || p->y != y) return DemoFail("the other sprite stopped elsewhere", kTSErrFailed);
    if (!n || strncmp(p->chat, p->name, n) != 0 || strncmp(p->chat + n, ": ", 2) != 0)
        return DemoFail("the other chat line", kTSErrFailed);
    printf("heard member %d: \"%s\", its sprite at (%d, %d)\n", (int)other,
           DemoUTF8(p->chat, text, sizeof text), (int)x, (int)y);
    return 0;
}

/* Runs turns until done says so or seconds pass; 1 on a timeout or a failure. */
static int RunUntil(const DemoActTwoOptions* o, int (*done)(void), double seconds, const char* what) {
    uint64_t end = Now() + (uint64_t)(seconds * 1000);
    while (!done()) {
        if (Tick(o)) return 1;
        if (gPlay.quit) return DemoFail("the window was closed", kTSErrFailed);
        if (Now() > end) return DemoFail(what, kTSErrTimeout);
    }
    return 0;
}

static int OtherGone(void) {
    int gone = 0;
    DemoSessionOther(&gone);
    return gone;
}

static int DoneHeard(void) { return gPlay.done > 0; }

/* Clicks the button, then runs the events until its action was heard. */
static int Press(const char* name, int* action) {
    int i;
    *action = 0;
    if (DemoWindowClick(name)) return 1;
    for (i = 0; i < 50 && !*action; ++i) DemoWindowPump(10);
    return *action ? 0 : DemoFail("the button's action", kTSErrFailed);
}

/* Shows the start window, follows its link to the about page and comes back, types the
 * player's name into the name field and takes the window's picture. */
static int ShowStart(const DemoActTwoOptions* o, const char* interface) {
    int failures = DemoWindowOpen(interface), i;
    if (failures) return failures;
    for (i = 0; i < 10; ++i) DemoWindowPump(5);
    if (Press("more", &gDemoActions.more) || strcmp(DemoWindowPage(), "about") != 0)
        return DemoFail("the link to the about page", kTSErrFailed);
    printf("page: %s\n", DemoWindowPage());
    if (Press("back", &gDemoActions.back) || strcmp(DemoWindowPage(), "start") != 0)
        return DemoFail("the way back from the about page", kTSErrFailed);
    if (DemoWindowType("name", o->name) || DemoWindowText("name", gPlay.name)) return 1;
    gPlay.name[31] = 0;
    printf("name field: \"%s\"\n", gPlay.name);
    if (strcmp(gPlay.name, o->name) != 0) return DemoFail("the name typed", kTSErrFailed);
    for (i = 0; i < 4; ++i) DemoWindowPump(5);
    return DemoWindowShot(o->out, gPlay.role ? "guest-start.png" : "start.png",
                          gPlay.role ? NULL : o->golden);
}

/* Host: the Host button, the session and the second copy. */
static int Host(const DemoActTwoOptions* o, long* guest) {
    char address[64], out[kFTHostPathMax];
    uint16_t port = 0;
    if (Press("host", &gDemoActions.host) || DemoSessionHost(&port)) return 1;
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned)port);
    snprintf(out, sizeof out, "%s/guest", o->out);
    return DemoSpawnGuest(address, out, o->headless, guest);
}

/* The copy that joins: the Join button, then the address from the command line or the
 * picker. */
static int Join(const DemoActTwoOptions* o) {
    if (Press("join", &gDemoActions.join)) return 1;
    return DemoSessionJoin(o->join);
}

/* The lobby's picture and the session's snapshot, once the exchange is complete. */
static int Record(const DemoActTwoOptions* o) {
    int failures = DemoWindowShot(o->out, gPlay.role ? "guest-lobby.png" : "lobby.png",
                                  gPlay.role ? NULL : o->golden);
    failures += DemoSessionSnapshot(o->out, "session.txt");
    return failures;
}

/* Parting: the host says it is done and waits for the other to leave; the other waits for
 * that word. Each then presses Leave. */
static int Part(const DemoActTwoOptions* o) {
    int failures = 0;
    if (gPlay.role == 0) {
        failures += DemoSessionSendRequest('D', "done");
        if (!failures) failures += RunUntil(o, OtherGone, kPartingSeconds, "the other copy leaving");
    } else {
        failures += RunUntil(o, DoneHeard, kPartingSeconds, "the host's word that it is done");
    }
    if (!o->headless) {
        uint64_t end = Now() + 1500;  /* a moment to see the lobby */
        while (Now() < end && !gPlay.quit) Tick(o);
    }
    if (DemoWindowView()) failures += Press("leave", &gDemoActions.leave);
    failures += DemoSessionLeave();
    return failures;
}

int DemoActTwo(const DemoActTwoOptions* o) {
    char interface[kFTHostPathMax], sounds[kFTHostPathMax], wav[kFTHostPathMax];
    long guest = 0;
    int failures = 0;
    FT_Path outFolder = NULL;
    TSError error;

    memset(&gPlay, 0, sizeof gPlay);
    gPlay.role = o->join ? 1 : 0;
    snprintf(interface, sizeof interface, "%s/interface", o->data);
    snprintf(sounds, sizeof sounds, "%s/sounds", o->data);
    snprintf(wav, sizeof wav, "%s/mix.wav", o->out);

    DemoStepBegin("open the interface, session, sound tools");
    error = DemoHostFolder(o->out, &outFolder); /* where the WAV file goes */
    FT_PathDispose(outFolder);
    if (!error) error = IT_Open();
    if (!error) error = NT_Open();
    if (error) return DemoStepEnd(DemoFail("opening the interface and session tools", error));
    if (DemoStepEnd(DemoSoundsOpen(sounds, wav, o->headless))) return 1;

    DemoStepBegin("show the start window");
    if (DemoStepEnd(ShowStart(o, interface))) failures = 1;

    if (!failures) {
        DemoStepBegin(gPlay.role ? "join the session" : "host, start the second copy");
        failures += DemoStepEnd(gPlay.role ? Join(o) : Host(o, &guest));
    }
    if (!failures && DemoSessionSelf() >= kDemoMembers)
        failures += DemoFail("a member index past the arena's", kTSErrFailed);
    if (!failures) {
        DemoStepBegin("positions and chat lines");
        failures += DemoStepEnd(RunUntil(o, Exchanged, kExchangeSeconds, "the exchange"));
    }
    if (!failures) {
        DemoStepBegin("lobby screenshot, session snapshot");
        failures += DemoStepEnd(Record(o) + CheckHeard());
    }
    if (DemoSession()) {
        DemoStepBegin("part and leave");
        failures += DemoStepEnd(failures ? DemoSessionLeave() : Part(o));
    }
    if (guest) {
        DemoStepBegin("wait for the second copy");
        failures += DemoStepEnd(DemoWaitGuest(guest, kPartingSeconds));
    }

    DemoStepBegin("close the window, write the WAV");
    DemoArenaClose();
    DemoWindowClose();
    failures += DemoStepEnd(DemoSoundsClose());
    return failures;
}
