#pragma once
// The serial channel under the bench links (PLC, relay bank, chamber, the "MOD Bus" monitor):
// the owner opens, writes and closes it from its own thread; a reader thread waits for received
// bytes and hands every chunk to the owner's receiver. Writes report failures instead of
// pretending the frame went out.
#include "platform/SerialPort.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vmc {

class BenchChannel {
public:
    // Called on the reader thread.
    using Receiver = std::function<void(const std::uint8_t* data, std::size_t size)>;
    // Called once on the reader thread when the device goes away under the channel.
    using LostHandler = std::function<void(const std::string& why)>;

    // Without a factory the channel opens the termios port.
    explicit BenchChannel(SerialPortFactory factory = {});
    ~BenchChannel();
    BenchChannel(const BenchChannel&) = delete;
    BenchChannel& operator=(const BenchChannel&) = delete;

    // Closes what is open, then opens and starts reading. False with the reason in *error.
    bool Open(const SerialSettings& settings, Receiver receiver, std::string* error, LostHandler lost = {});
    // Stops the reader and closes the port; the receiver is not called after it returns.
    void Close();
    bool IsOpen() const;
    // True once the device went away; the channel stays "open" until the owner closes it.
    bool IsLost() const { return m_lost.load(); }

    // Writes the whole frame and waits until it has left the driver.
    bool Write(const std::uint8_t* data, std::size_t size, std::string* error);
    // Drops what is queued in both directions.
    void Purge();
    // Drops what waits to go out.
    void PurgeOutput();
    std::string Name() const;
    // The port's modem lines (TIOCM_* bits); false where it has none.
    bool ReadModemLines(int* bits);

private:
    void Run();

    SerialPortFactory m_factory;
    std::unique_ptr<SerialPort> m_port;
    Receiver m_receiver;
    LostHandler m_lostHandler;
    std::thread m_reader;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_lost{false};
};

} // namespace vmc
