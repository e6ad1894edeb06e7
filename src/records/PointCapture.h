#pragma once
// Takes the points of a calibration record through the link: for a point of a DAC trim it sets
// the loop current (command 40) first; then it reads the PV (3) and the loop current and percent
// of range (2). It becomes the link relay's receiver while it runs and gives the polling address
// back when it ends. Window-free; the calibration record window and tests drive it.
#include "platform/MessageTarget.h"
#include "records/CalibrationRecord.h"

#include <functional>
#include <optional>

class CLinkRelay;

namespace records {

struct CaptureResult {
    bool ok = false;
    QString error;
};

class PointCapture : public vmc::MessageTarget {
public:
    explicit PointCapture(CLinkRelay& relay);
    ~PointCapture() override;

    bool Busy() const { return m_running; }

    // One point: with fixedCurrent the device's output is set to it first and the point's applied
    // value is that current; otherwise the applied value is `applied` (a pressure the user applies).
    // pvUnit receives the PV's unit code.
    void Capture(int address, std::optional<float> fixedCurrent, double applied,
                 std::function<void(const CaptureResult&, const CalibrationPoint&, int pvUnit)> done);
    // The range as text ("0 to 100 kPa"), from command 15.
    void ReadRange(int address, std::function<void(const CaptureResult&, const QString& range)> done);
    // Leaves fixed-current mode (command 40 with 0).
    void LeaveFixedMode(int address, std::function<void(const CaptureResult&)> done);

    vmc::LRESULT OnMessage(unsigned msg, vmc::WPARAM w, vmc::LPARAM l) override;

private:
    struct Step {
        int command;
        std::vector<std::uint8_t> data;
        std::function<bool(const std::vector<std::uint8_t>&)> onAnswer;
    };
    void Run(int address, std::vector<Step> steps, std::function<void(const CaptureResult&)> done);
    void SendCurrent();
    void Finish(CaptureResult r);

    CLinkRelay& m_relay;
    bool m_running = false;
    int m_address = 0;
    int m_previousAddress = 0;
    std::size_t m_next = 0;
    int m_awaited = -1;
    std::vector<Step> m_steps;
    std::function<void(const CaptureResult&)> m_done;
    CalibrationPoint m_point;
    int m_pvUnit = 0;
    QString m_range;
};

} // namespace records
