// The parts of a DataArchive, shared by its operation and opening sources and by tests.
#pragma once
#include "platform/archive/archive.h"
#include "platform/archive/archivedir.h"
#include "platform/archive/archivemft.h"
#include "platform/archive/archivespace.h"

constexpr uint32_t kArchiveFlushIdle = 0;
constexpr uint32_t kArchiveFlushTableWritten = 1;
constexpr uint32_t kArchiveFlushHeaderWritten = 2;

struct DataArchive {
    ArchiveSpace space;
    ArchiveMft mft;
    ArchiveDir dir;
    ArchiveHeader header{};
    ArchiveIo io;
    bool dirty = false;
    bool autoFlush = true;
    uint32_t flushState = kArchiveFlushIdle;

    DataArchive() { mft.space = &space; }
};

void ArchiveMarkDirty(DataArchive* archive);
void ArchiveFlush(DataArchive* archive);
void ArchiveWriteHeaderTail(DataArchive* archive);
