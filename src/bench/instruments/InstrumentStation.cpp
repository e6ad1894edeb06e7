/*
 * Runs all instrument work on one worker thread that owns m_instruments. Post fills a
 * mutex-guarded deque and Work drains it in order. Each job method wraps one call on the
 * controller or a multimeter in Run. Run queues the result back to this object's thread, where
 * m_nPending is decremented and the callback called. The destructor drops queued jobs, queues a
 * closing job and sets the stop flag, then joins. The worker therefore finishes the running job
 * and the close before it exits.
 */
#include "bench/instruments/InstrumentStation.h"

namespace bench {

// m_worker is the last member, so the thread starts only after the instruments, mutex and deque it
// uses are built.
CInstrumentStation::CInstrumentStation(InstrumentSettings settings, QObject* parent)
    : QObject(parent), m_instruments(std::move(settings)), m_worker([this] { Work(); }) {}

CInstrumentStation::~CInstrumentStation() {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear(); // what has not started is not wanted any more
        m_jobs.push_back([](CBenchInstruments& in) {
            in.controller.Close();
            in.multimeter.Close();
            in.reference.Close();
        });
        // The close job is still queued when stop is set; Work leaves only on an empty deque, so
        // the instruments are closed first.
        m_bStop = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void CInstrumentStation::Post(std::function<void(CBenchInstruments&)> job) {
    // The count goes up before the job is queued, so IsBusy is true from the moment of the call
    // until its result is delivered.
    ++m_nPending;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void CInstrumentStation::Work() {
    for (;;) {
        std::function<void(CBenchInstruments&)> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bStop || !m_jobs.empty(); });
            // Reached only when stop is set or a job waits; queued jobs are always taken, even
            // after stop, and the loop ends only once the deque is empty.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The job runs outside the lock, so Post never blocks behind a transfer that takes the
        // whole time-out.
        job(m_instruments);
    }
}

void CInstrumentStation::IdentifyController(ControllerKind kind, int storedAddress, bool queryIdentity,
                                            std::function<void(Outcome)> done) {
    Run<Outcome>(
        [=](CBenchInstruments& in) {
            return in.controller.IdentifyController(kind, storedAddress, queryIdentity);
        },
        std::move(done));
}

void CInstrumentStation::SetPressure(ControllerKind kind, std::optional<double> value,
                                     std::function<void(Outcome)> done) {
    Run<Outcome>([=](CBenchInstruments& in) { return in.controller.SetPressure(kind, value); },
                 std::move(done));
}

void CInstrumentStation::SetPressureWriteOnly(ControllerKind kind, int address, std::optional<double> value,
                                              std::function<void(Outcome)> done) {
    Run<Outcome>(
        [=](CBenchInstruments& in) { return in.controller.SetPressureWriteOnly(kind, address, value); },
        std::move(done));
}

void CInstrumentStation::ReadPressure(std::function<void(std::string, Outcome)> done) {
    using Result = std::pair<std::string, Outcome>;
    Run<Result>(
        [](CBenchInstruments& in) {
            Outcome o;
            std::string text = in.controller.ReadPressure(&o);
            return Result{std::move(text), std::move(o)};
        },
        [done = std::move(done)](Result r) {
            if (done) done(std::move(r.first), std::move(r.second));
        });
}

void CInstrumentStation::OpenMultimeter(int address, std::function<void(std::string)> done) {
    Run<std::string>([=](CBenchInstruments& in) { return in.multimeter.Open(address); }, std::move(done));
}

void CInstrumentStation::ReadCurrent(std::function<void(CMultimeter::Reading)> done) {
    Run<CMultimeter::Reading>([](CBenchInstruments& in) { return in.multimeter.ReadCurrent(); },
                              std::move(done));
}

void CInstrumentStation::ReadReference(int address, std::function<void(CMultimeter::Reading)> done) {
    Run<CMultimeter::Reading>(
        [=](CBenchInstruments& in) {
            // The reference is reopened only when closed or at another address; Open's identity
            // answer is ignored and the reading is taken either way.
            if (!in.reference.IsOpen() || in.reference.Handle().Address() != address)
                in.reference.Open(address);
            return in.reference.ReadReference();
        },
        std::move(done));
}

} // namespace bench
