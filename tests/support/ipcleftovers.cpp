#include "tests/support/ipcleftovers.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace
{

// The names and the ftok project under which Qt makes its key files.
constexpr char kBlockPrefix[] = "qipc_sharedmemory_";
constexpr char kSemaphorePrefix[] = "qipc_systemsem_";
constexpr int kProjectId = 'Q';

bool processAlive(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

key_t keyOf(const QString &path)
{
    return ::ftok(QFile::encodeName(path).constData(), kProjectId);
}

// True when the block of the key file was left and is now removed.
bool removeLeftBlock(const QString &path)
{
    const key_t key = keyOf(path);
    const int id = key == -1 ? -1 : ::shmget(key, 0, 0);
    shmid_ds info{};
    if (id == -1 || ::shmctl(id, IPC_STAT, &info) != 0 || info.shm_nattch != 0 ||
        processAlive(info.shm_cpid)) {
        return false;
    }
    return ::shmctl(id, IPC_RMID, nullptr) == 0;
}

void removeLeftSemaphore(const QString &path)
{
    const key_t key = keyOf(path);
    const int id = key == -1 ? -1 : ::semget(key, 0, 0);
    // A live process that used it last may still count on it.
    if (id != -1 && !processAlive(::semctl(id, 0, GETPID))) {
        ::semctl(id, 0, IPC_RMID);
    }
}

} // namespace

namespace IpcLeftovers
{

void removeUnder(const QString &folder)
{
    QDirIterator files(folder, {QLatin1String(kBlockPrefix) + QLatin1Char('*')},
                       QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo block(files.next());
        if (!removeLeftBlock(block.filePath())) {
            continue;
        }
        const QString semaphore = block.dir().filePath(
            QLatin1String(kSemaphorePrefix) + block.fileName().mid(int(std::strlen(kBlockPrefix))));
        if (QFileInfo::exists(semaphore)) {
            removeLeftSemaphore(semaphore);
        }
    }
}

} // namespace IpcLeftovers
