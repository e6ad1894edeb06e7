#include "pages/bench/BenchPorts.h"

#include "platform/SerialPort.h"
#include "shell/ComPortMap.h"
#include "shell/PageHost.h"
#include "shell/Profile.h"

std::vector<CBenchPortEntry> OpenableBenchPorts(IPageHost& host) {
    CComPortMap own;
    CComPortMap* map = host.PortMap();
    if (!map) {
        for (const auto& [number, path] : host.Profile().PortPaths())
            own.SetExplicit(number, path);
        own.Scan();
        map = &own;
    }
    std::vector<CBenchPortEntry> out;
    for (const CSerialPortEntry& p : map->Ports()) {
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
