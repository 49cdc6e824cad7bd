// The input tool's life cycle.
#include "tessera/input.h"

uint8_t gInputTool_Open = 0;
InputEventProc gIT_EventProc = nullptr;

TSError InputTool_Open(InputEventProc proc) {
    TSError err = PlatformOpen();
    // A platform failure returns before anything is registered, so the procs and the open flag
    // keep their earlier values.
    if (err != kTSNoError) return err;
    SystemSetIdleProc(InputTool_Idle);
    SystemSetQuitProc(InputTool_Close);
    gIT_EventProc = proc;
    gInputTool_Open = 1;
    return kTSNoError;
}

void InputTool_Close(void) {
    gIT_EventProc = nullptr;
    gInputTool_Open = 0;
}

void InputTool_Idle(void) {}
