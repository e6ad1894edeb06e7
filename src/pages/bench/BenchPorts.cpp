/*
 * Lists the serial ports a bench dialog can offer and finds a COM number's device. Both go through
 * WithPortMap, which uses the program's map or a temporary one, and the list keeps only the ports
 * that open at this moment.
 */
#include "pages/bench/BenchPorts.h"

#include "platform/SerialPort.h"
#include "shell/ComPortMap.h"
#include "shell/PageHost.h"
#include "shell/Profile.h"

namespace {

// The program's port map, or one made from the settings without the program window.
template <class F> auto WithPortMap(IPageHost& host, F f) {
    // With no program map, a temporary map is filled from the profile's explicit paths, scanned,
    // handed to f and dropped; f's result is passed straight back.
    if (CComPortMap* map = host.PortMap()) return f(*map);
    CComPortMap own;
    for (const auto& [number, path] : host.Profile().PortPaths())
        own.SetExplicit(number, path);
    own.Scan();
    return f(own);
}

} // namespace

QString BenchPortPath(IPageHost& host, int number) {
    return WithPortMap(host, [number](CComPortMap& map) {
        const CSerialPortEntry* e = map.Find(number);
        return e ? e->path : QString();
    });
}

std::vector<CBenchPortEntry> OpenableBenchPorts(IPageHost& host) {
    return WithPortMap(host, [](CComPortMap& map) { return OpenablePorts(map); });
}

std::vector<CBenchPortEntry> OpenablePorts(CComPortMap& map) {
    std::vector<CBenchPortEntry> out;
    for (const CSerialPortEntry& p : map.Ports()) {
        // Each port is tried with a new termios port at 9600 baud and parity 0; one that fails is
        // left out and its error text discarded. A port that opens is closed again at once, so the
        // dialog can open it later.
        auto port = vmc::CreateTermiosPort();
        vmc::SerialSettings s;
        s.path = p.path.toStdString();
        s.baudRate = 9600;
        s.parity = 0;
        std::string error;
        if (!port->Open(s, &error)) continue;
        port->Close();
        out.push_back({p.number, p.path});
    }
    return out;
}

QString BenchPortText(const CBenchPortEntry& e) {
    return QStringLiteral("COM%1  (%2)").arg(e.number).arg(e.path);
}
