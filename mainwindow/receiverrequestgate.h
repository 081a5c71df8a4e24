#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Puts a receiver's request (a file it offers, an invitation to cast) to the
// person once. A receiver in a loop sends the same request again and again;
// the person sees one dialog for it, not one after another.
//
// - the request on screen, or one already waiting, asked again: dropped (the
//   dialog's own answer answers it);
// - a request asked again less than kQuietMs after it was answered (or
//   after its last repeat): a repeat, not put to the person again; a loop
//   that keeps asking never reopens it, a person who asks again after a
//   pause is asked again. A repeat is answered again at most once every
//   kQuietMs, whatever other requests come between its repeats;
// - another request while one is on screen: waits, at most kMaxWaiting;
//   beyond that it is refused at once, and its repeats are repeats of that
//   refusal.
//
// Thread: the window's.
class ReceiverRequestGate
{
public:
    static constexpr int kQuietMs = 2000;
    static constexpr int kMaxWaiting = 3;
    // Answered requests remembered for their repeats.
    static constexpr int kRemembered = 8;
    // The answer of a request that was closed without one going out.
    static constexpr int kNoAnswer = -1;

    enum class Verdict {
        Show,    // put it to the person now
        Dropped, // on screen or waiting already, or a repeat answered just now
        Repeat,  // answered before: answer lastAnswer() again
        Waits,   // queued behind the one on screen
        Refused, // the queue is full: answer refusal()
    };

    // `refusal`: the answer a request gets when the queue is full.
    explicit ReceiverRequestGate(int refusal = kNoAnswer) : m_refusal(refusal) { m_clock.start(); }

    Verdict offer(const QString &request);
    // The request on screen got this answer (kNoAnswer: none went out).
    void answered(int answer);
    // The request on screen was never put to the person (ignored, as an
    // invitation while casting is): it was not answered, so the same
    // request asked again is asked as a new one.
    void notShown();
    // The next waiting request, now on screen, if any.
    std::optional<QString> next();
    // Forgets everything (the receiver withdrew its request, a new
    // connection).
    void clear();

    bool showing() const { return m_showing; }
    // The request on screen (empty when none is).
    QString current() const { return m_current; }
    // The answer of the request offer() last called a repeat.
    int lastAnswer() const { return m_lastAnswer; }
    int refusal() const { return m_refusal; }

private:
    struct Answered {
        QString request;
        int answer = kNoAnswer;
        qint64 lastAskedMs = 0;
        qint64 lastAnsweredMs = 0;
    };
    void remember(const QString &request, int answer);

    QElapsedTimer m_clock;
    const int m_refusal;
    bool m_showing = false;
    QString m_current;
    QStringList m_waiting;
    QList<Answered> m_answered;
    int m_lastAnswer = kNoAnswer;
};
