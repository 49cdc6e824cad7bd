// The session bracket held for a scope: the game's calls run inside it, as the notifier does.
#pragma once
#include "tessera/internal/session.h"

namespace session {

class Bracket {
public:
    explicit Bracket(NT_Session* s) : s_(s) { _NT_SessionEnterCallback(s_); }
    ~Bracket() { _NT_SessionLeaveCallback(s_); }
    Bracket(const Bracket&) = delete;
    Bracket& operator=(const Bracket&) = delete;

private:
    NT_Session* s_;
};

}  // namespace session
