#pragma once
// Timed steps of one window on the program's time scale: each step runs its delay after the one
// before it ran, never blocking the window. Closing or hiding the window drops what is left, so
// no step runs against a window the user has left.
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

class QWidget;

class CStepSequencer : public QObject {
    Q_OBJECT
public:
    explicit CStepSequencer(QWidget* window);

    // Queues a step ms (unscaled) after the previous one; the first starts its delay at once.
    void Then(int ms, std::function<void()> step);
    // Drops every step not yet run.
    void Cancel();
    bool IsRunning() const { return !m_steps.empty(); }
    int Pending() const { return static_cast<int>(m_steps.size()); }

signals:
    // The window closed with steps still to run; they were dropped.
    void Dropped();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Step {
        int ms;
        std::function<void()> run;
    };
    void StartNext();
    void RunHead();

    QTimer m_timer;
    std::deque<Step> m_steps;
};
