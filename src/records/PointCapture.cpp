/*
 * Runs short request sequences through a CRequestSequence to take one calibration point, read the
 * range text, or leave fixed-current mode. Each step pairs a command number and its data with a
 * parser that rejects a too-short response and copies fields into m_point, m_pvUnit or m_range.
 * Those members are reset when a call starts and passed to done with the sequence's CaptureResult,
 * so done sees whatever the parsers had filled.
 */
#include "records/PointCapture.h"

#include "hart/CodeTables.h"
#include "hart/Codecs.h"
#include "hart/LinkRelay.h"
#include "hart/ResponseText.h"

#include <utility>

namespace records {
namespace {

// Encodes v with hart::AppendFloat as the data bytes for command 40.
std::vector<std::uint8_t> FloatData(float v) {
    hart::Bytes b;
    hart::AppendFloat(b, v);
    return b;
}

} // namespace

PointCapture::PointCapture(CLinkRelay& relay) : m_sequence(relay) {}

void PointCapture::Capture(int address, std::optional<float> fixedCurrent, double applied,
                           std::function<void(const CaptureResult&, const CalibrationPoint&, int)> done) {
    m_point = CalibrationPoint{};
    // Example: fixedCurrent 4.0 makes applied 4.0 mA, whatever applied was passed.
    m_point.applied = fixedCurrent ? static_cast<double>(*fixedCurrent) : applied;
    std::vector<hart::RequestStep> steps;
    if (fixedCurrent)
        steps.push_back({40, FloatData(*fixedCurrent), [](const auto& b) { return b.size() >= 4; }});
    // The PV unit code is at byte 4 and the PV float at bytes 5 to 8, hence at least 9 bytes.
    steps.push_back({3, {}, [this](const auto& b) {
                         if (b.size() < 9)
                             return false;
                         m_pvUnit = b[4];
                         m_point.pv = hart::GetFloatBE(b.data() + 5);
                         return true;
                     }});
    // Loop current is at bytes 0 to 3 and percent of range at bytes 4 to 7.
    steps.push_back({2, {}, [this](const auto& b) {
                         if (b.size() < 8)
                             return false;
                         m_point.current = hart::GetFloatBE(b.data());
                         m_point.percent = hart::GetFloatBE(b.data() + 4);
                         return true;
                     }});
    m_sequence.Run(address, std::move(steps), [this, done = std::move(done)](const CaptureResult& r) { done(r, m_point, m_pvUnit); });
}

void PointCapture::ReadRange(int address, std::function<void(const CaptureResult&, const QString&)> done) {
    m_range.clear();
    m_sequence.Run(address,
        {{15, {}, [this](const auto& b) {
              if (b.size() < 11)
                  return false;
              const QString unit = hart::GetCodeName(hart::UnitTable(), b[2]);
              // The value at offset 7 is written first and the one at offset 3 after "to"; e.g. 0
              // and 100 with unit kPa give "0 to 100 kPa". A unit code with no name shows as its
              // number.
              m_range = QStringLiteral("%1 to %2 %3")
                            .arg(QString::number(static_cast<double>(hart::GetFloatBE(b.data() + 7)), 'g', 7),
                                 QString::number(static_cast<double>(hart::GetFloatBE(b.data() + 3)), 'g', 7),
                                 unit.isEmpty() ? QString::number(b[2]) : unit);
              return true;
          }}},
        [this, done = std::move(done)](const CaptureResult& r) { done(r, m_range); });
}

void PointCapture::LeaveFixedMode(int address, std::function<void(const CaptureResult&)> done) {
    // The parser accepts any reply, so only the sequence's own result tells whether it worked.
    m_sequence.Run(address, {{40, FloatData(0.0f), [](const auto&) { return true; }}}, std::move(done));
}

} // namespace records
