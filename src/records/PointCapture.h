#pragma once
// Takes the points of a calibration record through the link: for a point of a DAC trim it sets
// the loop current (command 40) first; then it reads the PV (3) and the loop current and percent
// of range (2), as a request sequence. Window-free; the calibration record window and tests drive it.
#include "hart/RequestSequence.h"
#include "records/CalibrationRecord.h"

#include <functional>
#include <optional>

class CLinkRelay;

namespace records {

using CaptureResult = hart::RequestResult;

class PointCapture {
public:
    explicit PointCapture(CLinkRelay& relay);

    bool Busy() const { return m_sequence.Busy(); }

    // One point: with fixedCurrent the device's output is set to it first and the point's applied
    // value is that current; otherwise the applied value is `applied` (a pressure the user applies).
    // pvUnit receives the PV's unit code.
    void Capture(int address, std::optional<float> fixedCurrent, double applied,
                 std::function<void(const CaptureResult&, const CalibrationPoint&, int pvUnit)> done);
    // The range as text ("0 to 100 kPa"), from command 15.
    void ReadRange(int address, std::function<void(const CaptureResult&, const QString& range)> done);
    // Leaves fixed-current mode (command 40 with 0).
    void LeaveFixedMode(int address, std::function<void(const CaptureResult&)> done);

private:
    hart::CRequestSequence m_sequence;
    CalibrationPoint m_point;
    int m_pvUnit = 0;
    QString m_range;
};

} // namespace records
