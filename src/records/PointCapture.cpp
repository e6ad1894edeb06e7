#include "records/PointCapture.h"

#include "hart/CodeTables.h"
#include "hart/Codecs.h"
#include "hart/LinkRelay.h"
#include "hart/ResponseText.h"

#include <utility>

namespace records {
namespace {

std::vector<std::uint8_t> FloatData(float v) {
    hart::Bytes b;
    hart::AppendFloat(b, v);
    return b;
}

} // namespace

PointCapture::PointCapture(CLinkRelay& relay) : m_relay(relay) {}

PointCapture::~PointCapture() {
    if (m_relay.Receiver() == Handle())
        m_relay.SetReceiver({});
    if (m_running) {
        m_relay.Comm().KillResponseTimer();
        m_relay.Comm().SetPollingAddress(m_previousAddress);
    }
}

void PointCapture::Capture(int address, std::optional<float> fixedCurrent, double applied,
                           std::function<void(const CaptureResult&, const CalibrationPoint&, int)> done) {
    m_point = CalibrationPoint{};
    m_point.applied = fixedCurrent ? static_cast<double>(*fixedCurrent) : applied;
    std::vector<Step> steps;
    if (fixedCurrent)
        steps.push_back({40, FloatData(*fixedCurrent), [](const auto& b) { return b.size() >= 4; }});
    steps.push_back({3, {}, [this](const auto& b) {
                         if (b.size() < 9)
                             return false;
                         m_pvUnit = b[4];
                         m_point.pv = hart::GetFloatBE(b.data() + 5);
                         return true;
                     }});
    steps.push_back({2, {}, [this](const auto& b) {
                         if (b.size() < 8)
                             return false;
                         m_point.current = hart::GetFloatBE(b.data());
                         m_point.percent = hart::GetFloatBE(b.data() + 4);
                         return true;
                     }});
    Run(address, std::move(steps), [this, done = std::move(done)](const CaptureResult& r) { done(r, m_point, m_pvUnit); });
}

void PointCapture::ReadRange(int address, std::function<void(const CaptureResult&, const QString&)> done) {
    m_range.clear();
    Run(address,
        {{15, {}, [this](const auto& b) {
              if (b.size() < 11)
                  return false;
              const QString unit = hart::GetCodeName(hart::UnitTable(), b[2]);
              m_range = QStringLiteral("%1 to %2 %3")
                            .arg(QString::number(static_cast<double>(hart::GetFloatBE(b.data() + 7)), 'g', 7),
                                 QString::number(static_cast<double>(hart::GetFloatBE(b.data() + 3)), 'g', 7),
                                 unit.isEmpty() ? QString::number(b[2]) : unit);
              return true;
          }}},
        [this, done = std::move(done)](const CaptureResult& r) { done(r, m_range); });
}

void PointCapture::LeaveFixedMode(int address, std::function<void(const CaptureResult&)> done) {
    Run(address, {{40, FloatData(0.0f), [](const auto&) { return true; }}}, std::move(done));
}

void PointCapture::Run(int address, std::vector<Step> steps, std::function<void(const CaptureResult&)> done) {
    if (!m_running)
        m_previousAddress = m_relay.Comm().GetPollingAddress();
    m_running = true;
    m_address = address;
    m_steps = std::move(steps);
    m_next = 0;
    m_done = std::move(done);
    SendCurrent();
}

void PointCapture::SendCurrent() {
    if (m_next >= m_steps.size()) {
        CaptureResult ok;
        ok.ok = true;
        return Finish(ok);
    }
    CHartComm& comm = m_relay.Comm();
    const Step& step = m_steps[m_next];
    comm.SetPollingAddress(m_address);
    comm.DeleteRequestItems();
    for (std::size_t i = 0; i < step.data.size(); ++i) {
        comm.SetRequestOffset(static_cast<int>(i));
        comm.SetXInt8(step.data[i]);
    }
    m_relay.SetReceiver(Handle());
    m_awaited = step.command;
    if (!comm.Request(step.command, static_cast<int>(step.data.size()))) {
        m_awaited = -1;
        Finish({false, QStringLiteral("Command %1 could not be sent: the port is not open.").arg(step.command)});
    }
}

void PointCapture::Finish(CaptureResult r) {
    auto done = std::exchange(m_done, {});
    m_awaited = -1;
    m_running = false;
    m_relay.Comm().SetPollingAddress(m_previousAddress);
    if (m_relay.Receiver() == Handle())
        m_relay.SetReceiver({});
    if (done)
        done(r);
}

vmc::LRESULT PointCapture::OnMessage(unsigned msg, vmc::WPARAM w, vmc::LPARAM l) {
    if (!m_running || m_awaited < 0)
        return 0;
    if (msg == vmc::WM_HART_RECEIVE) {
        const int command = static_cast<int>(w);
        if (command != m_awaited)
            return 0;
        m_awaited = -1;
        CHartComm& comm = m_relay.Comm();
        if (l <= 0) {
            Finish({false, QStringLiteral("Command %1 was refused: %2")
                               .arg(command)
                               .arg(hart::GetResponseText(command, comm.GetResponseCode(), comm.GetDeviceStatus()).trimmed())});
            return 0;
        }
        if (!m_steps[m_next].onAnswer(comm.LastAnswerData())) {
            Finish({false, QStringLiteral("Command %1 answered with too few data bytes (%2).").arg(command).arg(l)});
            return 0;
        }
        ++m_next;
        SendCurrent();
        return 0;
    }
    if (msg == vmc::WM_HART_FAIL) {
        const int command = std::exchange(m_awaited, -1);
        Finish({false, QStringLiteral("Command %1: %2")
                           .arg(command)
                           .arg(w == hart::NORESPONSE_COM_STATE ? QStringLiteral("no response") : QStringLiteral("communication error"))});
    }
    return 0;
}

} // namespace records
