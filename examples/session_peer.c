/* A session peer: "session_peer host PORT [SECONDS]" starts a session on the loopback port and
 * answers every request with its text upper-cased, for SECONDS (default 30);
 * "session_peer join PORT [COUNT]" joins the session of the host at that loopback port, asks
 * COUNT questions (default 3), prints the answers and leaves. Exits with 1 at the first failure. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tessera/session.h"

/* Prints what failed and how, then reports failure. */
static int Fail(const char* what, TSError error) {
    fprintf(stderr, "session_peer: %s failed (%d)\n", what, (int)error);
    return 1;
}

/* The loopback Address of a port given in host order. */
static Address Loopback(unsigned port) {
    Address address;
    AddressComposeTCPIP(&address, (uint16_t)(((port & 0xFF) << 8) | ((port >> 8) & 0xFF)), 0x0100007F);
    return address;
}

static int Host(unsigned port, unsigned seconds) {
    NT_Session* session = NULL;
    Address local = Loopback(port);
    TSError error = NT_SessionStartParam(&session, NULL, NULL, 0, &local, 32, "peer", NULL);
    if (error) return Fail("NT_SessionStartParam", error);
    printf("hosting on port %u\n", port);
    fflush(stdout);
    uint64_t end = TimerGetMilliseconds() + 1000ull * seconds;
    while (TimerGetMilliseconds() < end) {
        char text[1448];
        uint16_t member = 0, length = 0;
        if (NT_RecvRequest(session, &member, text, sizeof text, &length)) {
            for (uint16_t i = 0; i < length; ++i) text[i] = (char)toupper((unsigned char)text[i]);
            NT_SendResponse(session, text, length);
            continue;
        }
        SystemWait(1);
    }
    return NT_SessionLeave(session) ? 1 : 0;
}

static int Join(unsigned port, unsigned count) {
    NT_Session* session = NULL;
    Address host = Loopback(port), local = Loopback(0);
    TSError error;
    /* A host that is not up yet gives no answer: ask again a few times. */
    for (int attempt = 0;; ++attempt) {
        error = NT_SessionJoinParam(&session, NULL, NULL, 0, &local, &host, "peer", NULL);
        if (error != kNTErrNoAnswer || attempt == 4) break;
        local = Loopback(0);
        host = Loopback(port);
    }
    if (error) return Fail("NT_SessionJoinParam", error);
    NT_MemberInfo self;
    NT_GetSelfMemberInfo(session, &self);
    printf("joined as member %u\n", (unsigned)self.member);
    for (unsigned i = 0; i < count; ++i) {
        char question[32], answer[64];
        uint16_t member = 0, length = 0;
        snprintf(question, sizeof question, "question %u", i);
        error = NT_SendRequest(session, 0, question, (uint16_t)strlen(question));
        if (error) return Fail("NT_SendRequest", error);
        uint64_t end = TimerGetMilliseconds() + 10000;
        while (!NT_RecvResponse(session, &member, answer, sizeof answer - 1, &length)) {
            if (TimerGetMilliseconds() > end) return Fail("waiting for the answer", kTSErrTimeout);
            SystemWait(1);
        }
        answer[length] = 0;
        printf("%s -> %s\n", question, answer);
    }
    return NT_SessionLeave(session) ? 1 : 0;
}

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[1], "host") && strcmp(argv[1], "join"))) {
        fprintf(stderr, "usage: session_peer host PORT [SECONDS] | session_peer join PORT [COUNT]\n");
        return 2;
    }
    TSError error = NT_Open();
    if (error) return Fail("NT_Open", error);
    unsigned port = (unsigned)strtoul(argv[2], NULL, 10);
    unsigned extra = argc > 3 ? (unsigned)strtoul(argv[3], NULL, 10) : 0;
    int result = strcmp(argv[1], "host") == 0 ? Host(port, extra ? extra : 30) : Join(port, extra ? extra : 3);
    NT_Close();
    return result;
}
