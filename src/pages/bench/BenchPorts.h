#pragma once
// The serial ports a bench dialog offers: every port of the program's COM map that can be opened
// now (each is opened and closed again), by its whole COM number, with its device beside it.
#include <QString>
#include <vector>

class CComPortMap;
class IPageHost;

struct CBenchPortEntry {
    int number = 0;
    QString path;
};

std::vector<CBenchPortEntry> OpenableBenchPorts(IPageHost& host);
std::vector<CBenchPortEntry> OpenablePorts(CComPortMap& map);
// The device of COM n in the program's port map; empty when the map has no such port.
QString BenchPortPath(IPageHost& host, int number);
// "COM21  (/dev/pts/5)"
QString BenchPortText(const CBenchPortEntry& e);
