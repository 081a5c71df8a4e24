#include "annotation/boardsavequeue.h"

#include <QWidget>

namespace
{
constexpr int kSaveDelayMs = 100;
} // namespace

BoardSaveQueue::BoardSaveQueue(QWidget *owner, std::function<void()> saved)
    : m_owner(owner), m_saved(std::move(saved))
{
    m_delay.setSingleShot(true);
    QObject::connect(&m_delay, &QTimer::timeout, owner, [this] { runNext(); });
}

void BoardSaveQueue::request()
{
    ++m_pending;
    m_delay.start(kSaveDelayMs);
}

void BoardSaveQueue::runNext()
{
    if (m_saving || m_pending <= 0) {
        return;
    }
    --m_pending;
    m_saving = true;
    // The save's end comes only while the owner, and so this queue, lives.
    m_names = BoardSave::save(m_owner, [this] {
        m_saving = false;
        m_saved();
        runNext();
    });
}
