/*
 * Runs queued steps one at a time on a single-shot timer, each after its own scaled delay. Only
 * the queue head has the timer running, and closing or hiding the owning window cancels whatever
 * is queued.
 */
#include "pages/common/StepSequencer.h"

#include "platform/TimeScale.h"

#include <QEvent>
#include <QWidget>

CStepSequencer::CStepSequencer(QWidget* window) : QObject(window) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CStepSequencer::RunHead);
    if (window)
        window->installEventFilter(this);
}

void CStepSequencer::Then(int ms, std::function<void()> step) {
    m_steps.push_back({ms, std::move(step)});
    // Only the first queued step starts the timer; later steps wait until RunHead reaches them.
    if (m_steps.size() == 1)
        StartNext();
}

void CStepSequencer::Cancel() {
    m_timer.stop();
    m_steps.clear();
}

void CStepSequencer::StartNext() {
    if (!m_steps.empty())
        m_timer.start(vmc::ScaledMs(m_steps.front().ms));
}

void CStepSequencer::RunHead() {
    if (m_steps.empty())
        return;
    // Taken off first: the step may queue further steps or cancel the rest.
    std::function<void()> run = std::move(m_steps.front().run);
    m_steps.pop_front();
    if (!m_steps.empty())
        StartNext();
    run();
}

bool CStepSequencer::eventFilter(QObject* watched, QEvent* e) {
    // The queue is cancelled only when steps are still waiting, so an idle sequencer never emits
    // Dropped; the event still goes on to the window.
    if (watched == parent() && (e->type() == QEvent::Close || e->type() == QEvent::Hide) && IsRunning()) {
        Cancel();
        emit Dropped();
    }
    return QObject::eventFilter(watched, e);
}
