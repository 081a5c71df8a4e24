/*
 * Makes a private segment, maps it here and has the server attach it, undoing the steps already
 * done when a later one fails. A success hands the mapping to a shared pointer; release() first
 * detaches the server, then drops this object's share.
 */
#include "platform/x11shmsegment.h"

#include "platform/x11errortrap.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool X11ShmSegment::attach(Display *display, size_t bytes)
{
    release();
    m_failure = "";
    m_display = display;
    m_info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_info.shmid < 0) {
        std::snprintf(m_reason, sizeof m_reason, "shmget: %s", std::strerror(errno));
        m_failure = m_reason;
        return false;
    }
    m_info.shmaddr = static_cast<char *>(shmat(m_info.shmid, nullptr, 0));
    if (m_info.shmaddr == reinterpret_cast<char *>(-1)) {
        std::snprintf(m_reason, sizeof m_reason, "shmat: %s", std::strerror(errno));
        m_failure = m_reason;
        shmctl(m_info.shmid, IPC_RMID, nullptr);
        m_info.shmaddr = nullptr;
        return false;
    }
    m_info.readOnly = False;
    {
        X11ErrorTrap trap(display);
        m_attached = XShmAttach(display, &m_info) && !trap.failed();
    }
    // The trap's sync has made the server answer the attach by now, so removal can be marked: the
    // segment lives on while it is attached.
    shmctl(m_info.shmid, IPC_RMID, nullptr);
    if (!m_attached) {
        m_failure = "XShmAttach refused (remote display?)";
        shmdt(m_info.shmaddr);
        m_info.shmaddr = nullptr;
        return false;
    }
    m_size = bytes;
    m_mapping.reset(reinterpret_cast<uint8_t *>(m_info.shmaddr),
                    [](uint8_t *address) { shmdt(address); });
    return true;
}

void X11ShmSegment::release()
{
    if (m_attached) {
        // The trap ends with a sync, so the detach is done before the mapping is dropped.
        X11ErrorTrap trap(m_display);
        XShmDetach(m_display, &m_info);
        m_attached = false;
    }
    // The server has let go; our mapping goes with its last share.
    m_mapping.reset();
    m_info.shmaddr = nullptr;
    m_size = 0;
}
