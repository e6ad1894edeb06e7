/*
 * Reads the bench's instrument settings and data folder from the program's settings. The GPIB
 * library name is taken as it stands, trimmed. Network instruments are read from one group, keyed
 * by their bus address.
 */
#include "pages/bench/BenchProfile.h"

#include "shell/PageHost.h"
#include "shell/Profile.h"

bench::InstrumentSettings InstrumentSettingsFrom(CProfile& profile) {
    bench::InstrumentSettings s;
    s.gpibLibrary =
        profile.GetString(QStringLiteral("Bench"), QStringLiteral("GpibLibrary")).trimmed().toStdString();
    QSettings& store = profile.Store();
    store.beginGroup(QStringLiteral("GpibNetwork"));
    for (const QString& key : store.childKeys()) {
        bool ok = false;
        const int address = key.toInt(&ok);
        const QString endpoint = store.value(key).toString().trimmed();
        // Primary addresses are 0 to 30; anything else is not an instrument of the bus.
        if (ok && address >= 0 && address <= 30 && !endpoint.isEmpty())
            s.network[address] = endpoint.toStdString();
    }
    // Leaves the group so later reads of the shared store are not made inside "GpibNetwork".
    store.endGroup();
    return s;
}

CBenchFolder BenchFolderOf(IPageHost& host) {
    const QString path = host.BenchFolder();
    // The host's folder wins; otherwise the "DataFolder" setting is resolved with an empty base.
    if (!path.isEmpty()) return CBenchFolder(path);
    return CBenchFolder(
        CBenchFolder::Resolve({}, host.Profile().GetString(QStringLiteral("Bench"), QStringLiteral("DataFolder"))));
}
