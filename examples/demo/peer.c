/* The session between the two copies of the demo: one hosts on a loopback port the system
 * chose (so runs side by side never meet), the other joins it with that address on its
 * command line, or asks the user for it through the address picker. Sprite positions go as
 * unreliable packets to every member; chat lines and the host's "done" go as reliable
 * requests, each answered. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "act2.h"

/* Runs one end of a two-player session, and starts, watches and reports on the process at the
   other end. DemoSessionHost or DemoSessionJoin must succeed first, because sending, receiving and
   snapshots use the shared gSession. The event procedure gathers arrivals and departures in two
   bit masks, from which DemoSessionOther finds the peer. Incoming data reaches the caller's player
   array when DemoSessionReceive is called. DemoSpawnGuest passes its address after --join, in the
   HOST:PORT form DemoSessionJoin parses, and DemoWaitGuest collects the exit status. */
extern char** environ;

/* Filled by DemoSpawnGuest and read by ShowGuestLog; the 16 extra bytes hold "/demo.log" after the
   folder. */
static char gGuestLog[kFTHostPathMax + 16] = "";

#define kKind "tessera-demo"

static NT_Session* gSession = NULL;
static uint16_t gSelf = 0;
/* Written by the event procedure, which may run on the library's callback thread. */
static volatile uint32_t gArrived = 0; /* a bit per member that arrived */
/* Bits are set and not cleared here, so a member that left keeps its arrival bit as well. */
static volatile uint32_t gLeft = 0;    /* a bit per member that left */

static void OnEvent(NT_Session* session, uintptr_t refcon, uint16_t event, uint16_t member) {
    (void)session;
    (void)refcon;
    /* The masks have 32 bits, and shifting by 32 or more would be undefined. */
    if (member >= 32) return;
    if (event == kNTEventMemberArrived) gArrived |= 1u << member;
    else if (event == kNTEventMemberLeft) gLeft |= 1u << member;
}

/* Binds a UDP socket to loopback port 0, which makes the system pick a free port, and reads the
   choice back with getsockname. Returns 0 when a step fails. */
uint16_t DemoFreePort(void) {
    struct sockaddr_in a;
    socklen_t length = sizeof a;
    uint16_t port = 0;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return 0;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, (struct sockaddr*)&a, sizeof a) == 0 &&
        getsockname(s, (struct sockaddr*)&a, &length) == 0)
        port = ntohs(a.sin_port);
    /* The socket must be closed before the session can take the port for itself. */
    close(s);
    return port;
}

/* The loopback address of a port in host order. */
static Address Loopback(uint16_t port) {
    Address address;
    AddressComposeTCPIP(&address, htons(port), htonl(INADDR_LOOPBACK));
    return address;
}

/* Must follow a successful start or join, as it asks gSession which member number this copy has. */
static void NoteSelf(void) {
    NT_MemberInfo self;
    NT_GetSelfMemberInfo(gSession, &self);
    gSelf = self.member;
}

int DemoSessionHost(uint16_t* port) {
    Address local = Loopback(DemoFreePort());
    uint16_t bound = 0;
    TSError error = NT_SessionStartParam(&gSession, OnEvent, NULL, 0, &local, kDemoMembers, kKind, NULL);
    if (error) return DemoFail("starting the session", error);
    /* The port comes out in network order, hence the ntohs on the next line. */
    AddressDecomposeTCPIP(&local, &bound, NULL);
    *port = ntohs(bound);
    NoteSelf();
    printf("session: hosting on 127.0.0.1:%u as member %u\n", (unsigned)*port, (unsigned)gSelf);
    return 0;
}

/* "HOST:PORT" with a dotted IPv4 host. */
static int ParseAddress(const char* text, Address* out) {
    char host[64];
    const char* colon = strrchr(text, ':');
    struct in_addr in;
    long port;
    /* The host part must leave room for its terminator, so 63 characters is the longest accepted. */
    if (!colon || (size_t)(colon - text) >= sizeof host) return 0;
    memcpy(host, text, (size_t)(colon - text));
    host[colon - text] = 0;
    port = strtol(colon + 1, NULL, 10);
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, host, &in) != 1) return 0;
    AddressComposeTCPIP(out, htons((uint16_t)port), in.s_addr);
    return 1;
}

/* A null or empty address leads to the picker, other text to ParseAddress. The join is tried up to
   five times, each from a newly chosen local port. */
int DemoSessionJoin(const char* address) {
    Address host, local;
    char text[256];
    TSError error = 0;
    int attempt;
    if (address && *address) {
        if (!ParseAddress(address, &host)) return DemoFail(address, kTSErrParam);
    } else {
        /* With someone to see it, the picker asks where the game is. */
        char name[256];
        error = AddressPicker(DemoText("picker"), NULL, 1u << 0, &host, name);
        if (error) return DemoFail("choosing the host", error);
    }
    AddressTranscribe(&host, text);
    for (attempt = 0; attempt < 5; ++attempt) {
        /* The call receives a pointer, so each attempt gets its own copy and host stays as chosen. */
        Address target = host;
        local = Loopback(DemoFreePort());
        error = NT_SessionJoinParam(&gSession, OnEvent, NULL, 0, &local, &target, kKind, NULL);
        /* Success and errors other than a missing answer both end the loop; just silence is worth
           another try. */
        if (error != kNTErrNoAnswer) break;
    }
    if (error) return DemoFail("joining the session", error);
    NoteSelf();
    printf("session: joined %s as member %u\n", text, (unsigned)gSelf);
    return 0;
}

NT_Session* DemoSession(void) { return gSession; }

uint16_t DemoSessionSelf(void) { return gSelf; }

/* Returns the lowest-numbered member other than this copy that has arrived, or -1 when there is
   none. The number is still returned after that member left, so callers that care must look at
   gone. */
int32_t DemoSessionOther(int* gone) {
    /* With gSelf 1 and members 0 and 1 arrived, the mask 3 loses bit 1 and leaves 1, which is
       member 0. */
    uint32_t others = gArrived & ~(1u << gSelf);
    int32_t m;
    if (gone) *gone = (gLeft & others) != 0;
    for (m = 0; m < 32; ++m)
        if (others & (1u << m)) return m;
    return -1;
}

/* Packet layout: 'P', the final flag, x and y as two bytes each with the high byte first, the
   name's length, then the name without a terminator. An x of 300 travels as 1, 44. TakePosition
   reads the same layout, so the two must change together. */
int DemoSessionSendPosition(const DemoPlayer* me) {
    uint8_t packet[64];
    size_t n = strlen(me->name);
    TSError error;
    /* The cap keeps the packet at 39 bytes or fewer, within the 64-byte buffer. */
    if (n > 32) n = 32;
    packet[0] = 'P';
    packet[1] = (uint8_t)me->final;
    packet[2] = (uint8_t)(me->x >> 8), packet[3] = (uint8_t)me->x;
    packet[4] = (uint8_t)(me->y >> 8), packet[5] = (uint8_t)me->y;
    packet[6] = (uint8_t)n;
    memcpy(packet + 7, me->name, n);
    error = NT_SendPacket(gSession, 0xFFFFFFFFu, packet, (uint16_t)(7 + n));
    /* A member that just left is no error: the packet had nowhere to go. */
    return error && error != kNTErrNotMember ? DemoFail("sending a position", error) : 0;
}

int DemoSessionSendRequest(char kind, const char* text) {
    char request[256];
    int32_t other = DemoSessionOther(NULL);
    TSError error;
    if (other < 0) return DemoFail("a request with nobody to hear it", kNTErrNotMember);
    request[0] = kind;
    StringCopySafe(request + 1, text, sizeof request - 1);
    /* The length leaves out the terminating zero; DemoSessionReceive puts one back. */
    error = NT_SendRequest(gSession, (uint16_t)other, request, (uint16_t)strlen(request));
    return error ? DemoFail("sending a request", error) : 0;
}

static void TakePosition(DemoPlayer* p, const uint8_t* packet, uint16_t length) {
    size_t n;
    if (length < 7 || packet[0] != 'P') return;
    /* The name's length byte is limited to what really arrived: a 12-byte packet claiming 20
       characters yields 5. The next line then limits it to the field, leaving room for the
       terminator. */
    n = packet[6] < length - 7 ? packet[6] : (size_t)(length - 7);
    if (n >= sizeof p->name) n = sizeof p->name - 1;
    p->known = 1;
    p->final = packet[1];
    /* The cast restores the sign: bytes 255 and 246 make 65526, which becomes -10. */
    p->x = (int16_t)((packet[2] << 8) | packet[3]);
    p->y = (int16_t)((packet[4] << 8) | packet[5]);
    memcpy(p->name, packet + 7, n);
    p->name[n] = 0;
}

/* Empties the packet, request and response queues in one call without waiting for more. The counts
   in answers and done are added to, so the caller must set them before the first call. */
void DemoSessionReceive(DemoPlayer players[kDemoMembers], int* answers, int* done) {
    uint8_t buffer[1448];
    uint16_t member = 0, length = 0;
    while (NT_RecvPacket(gSession, &member, buffer, sizeof buffer, &length))
        if (member < kDemoMembers) TakePosition(&players[member], buffer, length);
    /* One byte less than the buffer is offered, so the terminator written below fits even after a
       request of full length. */
    while (NT_RecvRequest(gSession, &member, buffer, sizeof buffer - 1, &length)) {
        buffer[length] = 0;
        if (length && buffer[0] == 'C' && member < kDemoMembers) {
            char text[512];
            StringCopySafe(players[member].chat, (const char*)buffer + 1, sizeof players[member].chat);
            printf("chat from member %u: %s\n", (unsigned)member,
                   DemoUTF8(players[member].chat, text, sizeof text));
        } else if (length && buffer[0] == 'D') {
            ++*done;
        }
        /* Requests of an unknown kind are answered as well, so the sender can count a response for
           each. */
        NT_SendResponse(gSession, "ok", 2);
    }
    while (NT_RecvResponse(gSession, &member, buffer, sizeof buffer, &length)) ++*answers;
}

int DemoSessionSnapshot(const char* folder, const char* name) {
    const uint32_t capacity = 256u << 10;
    char* text = (char*)malloc(capacity);
    TSError error;
    if (!text) return DemoFail("the snapshot's buffer", kTSErrMemory);
    /* The text is measured with strlen afterwards, and the file is written without the terminator. */
    NT_DebugSnapshot(gSession, 0xFFFFFFFFu, text, capacity);
    error = DemoSaveFile(folder, name, text, (uint32_t)strlen(text));
    if (!error) printf("wrote %s/%s (%u bytes)\n", folder, name, (unsigned)strlen(text));
    free(text);
    return error ? DemoFail("writing the session snapshot", error) : 0;
}

int DemoSessionLeave(void) {
    TSError error;
    if (!gSession) return 0;
    error = NT_SessionLeave(gSession);
    /* Cleared even when leaving failed, so a second call returns 0 at the top instead of using the
       old session. */
    gSession = NULL;
    printf("session: left\n");
    return error ? DemoFail("leaving the session", error) : 0;
}

/* The environment of the guest: ours, with its own WAV file when ours goes to one. */
static char** GuestEnvironment(const char* out, char* audio, size_t audioSize) {
    size_t count = 0, i, j = 0;
    const char* ours = getenv("TESSERA_AUDIO");
    char** env;
    while (environ[count]) ++count;
    /* Two extra slots: one for the audio entry, one for the closing null, which calloc supplies. */
    env = (char**)calloc(count + 2, sizeof *env);
    if (!env) return NULL;
    /* Pointers are copied, not strings, so the caller frees the array alone. The old audio entry
       is dropped to avoid having the variable twice. */
    for (i = 0; i < count; ++i)
        if (strncmp(environ[i], "TESSERA_AUDIO=", 14) != 0) env[j++] = environ[i];
    /* With ours "null:/tmp/a.wav" and out "/tmp/g", the guest gets "null:/tmp/g/mix.wav"; other
       values pass unchanged. */
    if (ours && strncmp(ours, "null:", 5) == 0)
        snprintf(audio, audioSize, "TESSERA_AUDIO=null:%s/mix.wav", out);
    else if (ours)
        snprintf(audio, audioSize, "TESSERA_AUDIO=%s", ours);
    if (ours) env[j++] = audio;
    return env;
}

/* Runs this same executable again, with its output sent to a log file. The caller receives the
   process id and should hand it to DemoWaitGuest, which reaps the child. */
int DemoSpawnGuest(const char* address, const char* out, int headless, long* pid) {
    char self[4096], audio[kFTHostPathMax + 32];
    char* argv[10];
    char** env;
    pid_t child;
    posix_spawn_file_actions_t actions;
    /* readlink writes no terminator, so a byte is kept back for the one added below. */
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    int argc = 0, error;
    FT_Path folder = NULL;
    TSError made = DemoHostFolder(out, &folder); /* for its WAV file */
    FT_PathDispose(folder);
    if (made) return DemoFail(out, made);
    if (n <= 0) return DemoFail("finding this program", kTSErrNotFound);
    self[n] = 0;
    argv[argc++] = self;
    argv[argc++] = (char*)(headless ? "--headless" : "--window");
    argv[argc++] = (char*)"--join";
    argv[argc++] = (char*)address;
    argv[argc++] = (char*)"--out";
    argv[argc++] = (char*)out;
    argv[argc++] = (char*)"--name";
    argv[argc++] = (char*)"Bruno";
    argv[argc] = NULL;
    env = GuestEnvironment(out, audio, sizeof audio);
    if (!env) return DemoFail("the guest's environment", kTSErrMemory);
    /* Its report goes to a file of its own, shown here when it fails. */
    snprintf(gGuestLog, sizeof gGuestLog, "%s/demo.log", out);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, gGuestLog, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    /* Standard error is copied from descriptor 1, so this must come after the log has been opened
       there. */
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    error = posix_spawn(&child, self, &actions, NULL, argv, env);
    posix_spawn_file_actions_destroy(&actions);
    free(env);
    /* posix_spawn returns its error number instead of setting errno; it is negated for the report. */
    if (error) return DemoFail("starting the second copy", -error);
    *pid = (long)child;
    printf("second copy: started as process %ld to join %s, its report in %s\n", *pid, address,
           gGuestLog);
    return 0;
}

/* Prints the guest's report. */
static void ShowGuestLog(void) {
    char line[512];
    FILE* log = fopen(gGuestLog, "r");
    if (!log) return;
    printf("---- the second copy's report\n");
    while (fgets(line, sizeof line, log)) printf("  | %s", line);
    printf("---- end of the second copy's report\n");
    fclose(log);
}

/* Polls about every 10 ms until the child ends or the time is up; 2.5 seconds become 2500 ms.
   Returns 0 just for a normal exit with status 0. */
int DemoWaitGuest(long pid, double seconds) {
    uint64_t end = TimerGetMilliseconds() + (uint64_t)(seconds * 1000);
    int status = 0;
    pid_t r;
    while ((r = waitpid((pid_t)pid, &status, WNOHANG)) == 0 && TimerGetMilliseconds() < end)
        SystemWait(10);
    if (r == 0) {
        kill((pid_t)pid, SIGKILL);
        /* The killed child still has to be collected, or it would remain as a zombie process. */
        waitpid((pid_t)pid, &status, 0);
        ShowGuestLog();
        return DemoFail("the second copy did not end in time", kTSErrTimeout);
    }
    if (r < 0) return DemoFail("waiting for the second copy", -errno);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ShowGuestLog();
        /* A child ended by a signal has no exit status, so -1 is reported in its place. */
        return DemoFail("the second copy failed", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    printf("second copy: ended with success\n");
    return 0;
}
