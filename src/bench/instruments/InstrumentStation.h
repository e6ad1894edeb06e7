#pragma once
// The instruments of one page, on a worker thread of their own: a GPIB transfer can take the
// whole 10 s time-out, and no window may freeze for it. The page hands in jobs that use the
// instruments; each job's result comes back to the page's thread through the event loop, in the
// order the jobs were given. The instruments are touched by the worker thread only.
#include "bench/instruments/Multimeter.h"
#include "bench/instruments/PressureController.h"

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace bench {

// What the jobs work with.
struct CBenchInstruments {
    explicit CBenchInstruments(InstrumentSettings settings)
        : bus(std::move(settings)), controller(bus), multimeter(bus), reference(bus) {}
    CInstrumentBus bus;
    CPressureController controller;
    CMultimeter multimeter;
    CMultimeter reference; // the "FETC?" instrument
};

class CInstrumentStation final : public QObject {
    Q_OBJECT
public:
    explicit CInstrumentStation(InstrumentSettings settings, QObject* parent = nullptr);
    // Takes the instruments offline; waits for a transfer in progress (at most its time-out).
    ~CInstrumentStation() override;

    // Runs `job` on the worker; `done` gets its result on this object's thread.
    template <class R> void Run(std::function<R(CBenchInstruments&)> job, std::function<void(R)> done) {
        Post([this, job = std::move(job), done = std::move(done)](CBenchInstruments& in) mutable {
            R result = job(in);
            QMetaObject::invokeMethod(
                this,
                [this, done = std::move(done), result = std::move(result)]() mutable {
                    --m_nPending;
                    if (done) done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    // The common jobs.
    using Outcome = CPressureController::Outcome;
    void IdentifyController(ControllerKind kind, int storedAddress, bool queryIdentity,
                            std::function<void(Outcome)> done);
    void SetPressure(ControllerKind kind, std::optional<double> value, std::function<void(Outcome)> done);
    void SetPressureWriteOnly(ControllerKind kind, int address, std::optional<double> value,
                              std::function<void(Outcome)> done);
    void ReadPressure(std::function<void(std::string text, Outcome)> done);
    void OpenMultimeter(int address, std::function<void(std::string identity)> done);
    void ReadCurrent(std::function<void(CMultimeter::Reading)> done);
    void ReadReference(int address, std::function<void(CMultimeter::Reading)> done);

    // Jobs given whose results have not come back yet.
    int Pending() const { return m_nPending; }
    bool IsBusy() const { return m_nPending > 0; }

private:
    void Post(std::function<void(CBenchInstruments&)> job);
    void Work();

    CBenchInstruments m_instruments;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(CBenchInstruments&)>> m_jobs;
    bool m_bStop = false;
    int m_nPending = 0;
    std::thread m_worker;
};

} // namespace bench
