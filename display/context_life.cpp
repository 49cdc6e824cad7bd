// Contexts: creation with the port state they save, disposal that puts it back, the
// drawing bracket, flushing.
#include <mutex>

#include "display/context.h"
#include "platform/sys_pixmap.h"
#include "platform/sys_port_world.h"
#include "tessera/core.h"

extern "C" {
// Starts with null hooks, and each is tested before its call: without port a window context cannot
// be created, without flush DT_ContextFlush succeeds and does nothing.
DT_WindowProcs gDT_WindowProcs = {};
}

namespace {

void DisposeRecord(DT_ContextRecord* record) { _DT_ContextDispose(record); }

DT_Context CreateSurface(WindowRef window, CGrafPtr port, uint8_t saveState) {
    // Must precede the surface creation: _DT_ContextCreate treats the record as a ContextState, so
    // that size has to be registered by then.
    context::Register();
    DT_ContextRecord* record = nullptr;
    DT_Surface surface = _DT_SurfaceCreate(&record, nullptr, nullptr);
    if (!surface) return nullptr;
    if (_DT_ContextCreate(record, window, port, saveState) != 0) {
        // The surface already exists at this point and would leak if the context set-up failed
        // without disposing it.
        _DT_SurfaceDispose(surface);
        return nullptr;
    }
    return surface;
}

}  // namespace

namespace context {

void Register() {
    // call_once lets each creation call this freely, from several threads too; late callers wait
    // until the roles are filled in.
    static std::once_flag once;
    std::call_once(once, [] {
        gDT_SurfaceRoles.contextSize = sizeof(ContextState);
        gDT_SurfaceRoles.contextDispose = DisposeRecord;
    });
}

}  // namespace context

extern "C" {

CGrafPtr GetGWorldPort(GWorldPtr world) { return world ? world->port : nullptr; }

// An explicit port wins over a window, and the window is then dropped, so such a context is not
// flushed later.
TSError _DT_ContextCreate(DT_ContextRecord* record, WindowRef window, CGrafPtr port,
                          uint8_t saveState) {
    auto* state = reinterpret_cast<ContextState*>(record);
    if (port) {
        window = nullptr;
    } else if (window && gDT_WindowProcs.port) {
        port = gDT_WindowProcs.port(window);
    }
    if (!port) return kTSErrUnsupported;
    record->port = port;
    record->window = window;
    state->restoreOnDispose = saveState;
    if (saveState) {
        state->savedForeColor = port->fore;
        state->savedBackColor = port->back;
        state->savedPenState = port->pen;
        state->savedTextFont = port->txFont;
        state->savedTextSize = port->txSize;
        // Only the low 8 bits of the face are kept; disposal writes them back as a uint8_t.
        state->savedTextFace = int16_t(port->txFace & 0xFF);
        state->savedTextMode = port->txMode;
    }
    // Cloned even when saveState is 0, so running out of memory fails either kind of context.
    // Disposal copies it back only if restoring was requested.
    state->savedClip = DT_RegionClone(port->clip);
    if (!state->savedClip) {
        // With the port cleared, a later disposal of this half-built record restores nothing.
        record->port = nullptr;
        record->window = nullptr;
        return kTSErrMemory;
    }
    return kTSNoError;
}

// Restores the port before freeing the clip clone it copies from. Clearing the port afterwards
// makes a repeated call skip the restore.
void _DT_ContextDispose(DT_ContextRecord* record) {
    auto* state = reinterpret_cast<ContextState*>(record);
    SysPort* port = record->port;
    if (port && state->restoreOnDispose) {
        if (state->savedClip) SysRegionCopy(port->clip, state->savedClip);
        port->fore = state->savedForeColor;
        port->back = state->savedBackColor;
        port->pen = state->savedPenState;
        port->txFont = state->savedTextFont;
        port->txSize = state->savedTextSize;
        port->txFace = uint8_t(state->savedTextFace);
        port->txMode = state->savedTextMode;
    }
    DT_RegionDispose(state->savedClip);
    state->savedClip = nullptr;
    record->port = nullptr;
    record->window = nullptr;
}

// A context without an image only refreshes its port. If the image lock fails, flags and port are
// left untouched.
TSError _DT_ContextLock(DT_ContextRecord* record) {
    DT_Surface surface = record->head.surface;
    if (DT_ImageRecord* image = surface ? surface->image : nullptr) {
        if (TSError error = _DT_ImageLock(surface, nullptr, nullptr)) return error;
        image->flags &= ~(1u << kDTImageDirectAccess);
    }
    SysPortRefresh(record->port);  // pixels of a rebuilt store
    return kTSNoError;
}

void _DT_ContextUnlock(DT_ContextRecord* record) {
    DT_Surface surface = record->head.surface;
    DT_ImageRecord* image = surface ? surface->image : nullptr;
    if (!image) return;
    _DT_ImageUnlock(surface, nullptr);
    // Looks at the count left after unlocking. With nested brackets, as in DT_DrawText calling
    // DT_DrawTextAt, the inner unlock clears the flag and the outermost one sets it.
    if (image->lockCount == 0) {
        image->flags |= 1u << kDTImagePortDrawing;
    } else {
        image->flags &= ~(1u << kDTImagePortDrawing);
    }
}

DT_Context DT_ContextCreate(WindowRef window, uint8_t saveState) {
    return window ? CreateSurface(window, nullptr, saveState) : nullptr;
}

DT_Context DT_ContextCreateRaw(CGrafPtr port, uint8_t saveState) {
    return port ? CreateSurface(nullptr, port, saveState) : nullptr;
}

int32_t DT_ContextDispose(DT_Context context) { return _DT_SurfaceDispose(context); }

TSError DT_ContextFlush(DT_Context context) {
    // A context made from a raw port has no window, so flushing it is a successful no-op.
    if (gDT_WindowProcs.flush && _DT_ContextGetContext(context)->window)
        gDT_WindowProcs.flush(context::PortOf(context));
    return kTSNoError;
}

}  // extern "C"
