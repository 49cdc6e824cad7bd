// The byte cursor that every decoder reads from and every encoder appends to.
#include "tessera/core.h"
#include "tessera/display.h"

extern "C" {

DT_Buffer* DT_BufferCreate(void) {
    auto* buffer = static_cast<DT_Buffer*>(MemoryAllocateClear(sizeof(DT_Buffer)));
    if (!buffer) return nullptr;
    buffer->data = IndirectAllocate(0);
    if (!buffer->data) {
        MemoryDeallocate(buffer);
        return nullptr;
    }
    return buffer;
}

void DT_BufferDispose(DT_Buffer* buffer) {
    if (!buffer) return;
    if (buffer->data) IndirectDeallocate(buffer->data);
    MemoryDeallocate(buffer);
}

TSError DT_BufferReset(DT_Buffer* buffer) {
    buffer->size = 0;
    buffer->position = 0;
    return IndirectSetSize(buffer->data, 0);
}

TSError DT_BufferRead(DT_Buffer* buffer, void* dest, uint32_t count) {
    // Compared as what remains, so a large count cannot wrap past the end.
    if (buffer->position > buffer->size || count > buffer->size - buffer->position) {
        return kDTErrData;
    }
    if (count) MemoryCopy(dest, *buffer->data + buffer->position, count);
    buffer->position += count;
    return kTSNoError;
}

TSError DT_BufferWrite(DT_Buffer* buffer, const void* src, uint32_t count) {
    if (count == 0) return kTSNoError;
    if (count > UINT32_MAX - buffer->size) return kTSErrMemory;
    const TSError err = IndirectAppendData(buffer->data, src, count);
    if (err != kTSNoError) return err;
    buffer->size += count;
    return kTSNoError;
}

}  // extern "C"
