#include "platform/sharedmemorymarker.h"

#include <QFile>
#include <QSharedMemory>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

namespace SharedMemoryMarker
{

bool exists(const QString &key)
{
    // Qt keys the block to a file of its own naming; naming it makes nothing.
    const QByteArray file = QFile::encodeName(QSharedMemory(key).nativeKey());
    struct stat info {
    };
    if (file.isEmpty() || ::stat(file.constData(), &info) != 0) {
        return false;
    }
    const key_t id = ::ftok(file.constData(), 'Q');
    return id != -1 && ::shmget(id, 0, 0400) >= 0;
}

} // namespace SharedMemoryMarker
