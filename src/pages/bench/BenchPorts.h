#pragma once
// The serial ports a bench dialog offers: every port of the program's COM map that can be opened
// now (each is opened and closed again), by its whole COM number, with its device beside it.
#include <QString>
#include <vector>

class IPageHost;

struct CBenchPortEntry {
    int number = 0;
    QString path;
};

std::vector<CBenchPortEntry> OpenableBenchPorts(IPageHost& host);
// "COM21  (/dev/pts/5)"
QString BenchPortText(const CBenchPortEntry& e);
