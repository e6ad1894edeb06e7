/*
 * Runs the program's start-up and owns what it sets up. InitInstance reads the command line and
 * takes the single-instance lock. It then loads the port table and communication settings and
 * applies the --port and --bench-dir overrides. It may start the simulation, and finally creates
 * and centers the main frame. The nested Simulation bundles a simulated serial line, the loop of
 * simulated transmitters on its far end, and the simulated bench around them; StartSimulation
 * hands the link a port factory for that line. ReadCommandLine and CheckCommandLine are static, so
 * the command line can be answered without an application object.
 */
#include "shell/App.h"

#include "bench/settings/BenchFolder.h"
#include "platform/Log.h"
#include "platform/SimulatedLine.h"
#include "resources/CommandIds.h"
#include "resources/Strings.h"
#include "shell/AboutDialog.h"
#include "shell/MainFrame.h"
#include "sim/SimConfig.h"
#include "sim/SimLoop.h"
#include "sim/bench/GpibInstruments.h"
#include "sim/bench/GpibSimAttach.h"
#include "sim/bench/SerialMultimeter.h"
#include "sim/bench/SimBench.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QScreen>
#include <QStandardPaths>
#include <cstdio>

// Members are built in declaration order: world before bench and instruments, which take it, and
// loop before meter. The meter's callback reads the loop's analog current divided by 1000.
struct CVMC70App::Simulation {
    std::shared_ptr<vmc::SimulatedLine> line = vmc::SimulatedLine::Create();
    sim::SimLoop loop;
    // The bench beside the loop: PLC, relay bank and chamber on pseudo-terminals, the GPIB
    // instruments behind the simulated GPIB library.
    sim::BenchWorld world;
    sim::SimBench bench{world};
    sim::GpibInstruments instruments{world};
    // The serial multimeter in series with the loop: it reads the transmitter's analog output.
    sim::SerialMultimeter meter{[&l = loop] { return l.AnalogCurrent() / 1000.0; }};
    std::string gpibLibrary;
    // Stops things in reverse order of start-up: meter, the GPIB detach (only when an attach
    // succeeded), bench, then loop. The members are destroyed after that.
    ~Simulation() {
        meter.Stop();
        if (!gpibLibrary.empty())
            sim::DetachSimulatedGpib(gpibLibrary, &instruments);
        bench.Stop();
        loop.Stop();
    }
};

// A null profile or port map is replaced by a default one, so Profile() and PortMap() can always
// dereference.
CVMC70App::CVMC70App(ProgramVariant variant, std::unique_ptr<CProfile> profile, std::unique_ptr<CComPortMap> ports)
    : m_variant(variant), m_profile(profile ? std::move(profile) : std::make_unique<CProfile>()),
      m_ports(ports ? std::move(ports) : std::make_unique<CComPortMap>()) {}

CVMC70App::~CVMC70App() {
    m_pMainWnd.reset(); // the link goes before the loop it talks to
    m_simulation.reset();
}

// Any variant other than Admin gets the user menu.
int CVMC70App::MenuResource() const {
    return m_variant == ProgramVariant::Admin ? res::IDR_MENU_ADMIN : res::IDR_MENU_USER;
}

QString CVMC70App::VariantText() const {
    return m_variant == ProgramVariant::Admin ? QStringLiteral("For Administrator") : QStringLiteral("For User");
}

QString CVMC70App::HelpText() {
    return QStringLiteral(
        "Options:\n"
        "  --simulate [FILE]  talk to simulated transmitters instead of a serial port: the\n"
        "                     default loop, or the devices described in FILE\n"
        "  --port PATH        use this serial device for this run instead of the configured\n"
        "                     COM port (for example /dev/ttyUSB0 or a hartsim terminal)\n"
        "  --bench-dir PATH   keep the production bench's files (settings, run data, logs,\n"
        "                     saved workbooks) in this folder for this run\n"
        "  -h, --help         show this text\n");
}

QString CVMC70App::BenchFolder() const {
    return CBenchFolder::Resolve(m_strBenchFolderOverride,
                                 m_profile->GetString(QStringLiteral("Bench"), QStringLiteral("DataFolder")));
}

// The lock file is named after the title text and kept in the runtime folder, or the temp folder
// when there is none. tryLock(0) does not wait, and m_lock keeps the lock until the application is
// destroyed.
bool CVMC70App::TakeInstanceLock() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    m_lock = std::make_unique<QLockFile>(dir + QLatin1Char('/') + res::TitleText() + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // held for the life of the process; a crashed copy's lock is stale
    return m_lock->tryLock(0);
}

void CVMC70App::EnumerateComPorts() {
    // Explicit devices for COM numbers the rule does not cover ("Ports/COM21=/dev/ttyXR0").
    for (const auto& [number, path] : m_profile->PortPaths())
        m_ports->SetExplicit(number, path);
    // The explicit devices go in before Scan, which rebuilds the table and adds them again.
    m_ports->Scan();
    // A copy of the map's numbers, capped by its listing limit.
    m_nComPortList = m_ports->Numbers();
}

// Values are narrowed by plain casts. The search range counts as on only when the stored value is
// exactly 1, which is what StoreCommSettings writes.
void CVMC70App::LoadCommSettings() {
    m_nComPort = static_cast<std::uint8_t>(m_profile->GetInt(profile::kComPort));
    m_nRetryCount = static_cast<short>(m_profile->GetInt(profile::kRetryCount));
    m_nMasterType = static_cast<short>(m_profile->GetInt(profile::kMasterType));
    m_nHartTiming = static_cast<short>(m_profile->GetInt(profile::kHartTiming));
    m_bSearchTo63 = m_profile->GetInt(profile::kSearchTo63) == 1;
}

void CVMC70App::StoreCommSettings() {
    m_profile->WriteInt(profile::kComPort, m_nComPort);
    m_profile->WriteInt(profile::kRetryCount, m_nRetryCount);
    m_profile->WriteInt(profile::kMasterType, m_nMasterType);
    m_profile->WriteInt(profile::kHartTiming, m_nHartTiming);
    m_profile->WriteInt(profile::kSearchTo63, m_bSearchTo63 ? 1 : 0);
}

// On a loop-file error it returns false before anything is stored, so the application stays
// unsimulated.
bool CVMC70App::StartSimulation(const QString& loopFile, QString* error) {
    auto s = std::make_unique<Simulation>();
    if (!loopFile.isEmpty()) {
        if (!sim::LoadLoopFile(s->loop, loopFile, error))
            return false;
    } else {
        sim::AddDefaultLoop(s->loop);
    }
    // The simulated line is paced at the loop's baud rate, and the loop serves the line's peer
    // end.
    s->line->SetPacing(s->loop.Timing().baudRate);
    s->loop.Start(s->line->PeerFd());
    // The factory keeps its own shared_ptr to the line, so the line lives as long as the factory
    // does; IsSimulated() turns true here.
    m_portFactory = [line = s->line] { return line->CreatePort(); };
    // Bench failures only log warnings; the simulation still runs without the bench.
    StartSimulatedBench(*s);
    m_simulation = std::move(s);
    return true;
}

void CVMC70App::StartSimulatedBench(Simulation& s) {
    std::string error;
    // The monitor's reads go to address 0; the simulated relay PLC answers them as the bench's does.
    s.world.ChangeFaults([](sim::BenchFaults& f) { f.answerBroadcastReads = true; });
    // If the bench cannot start, no bench ports, multimeter or GPIB are set up.
    if (!s.bench.Start(&error)) {
        qCWarning(lcShell) << "simulated bench:" << error.c_str();
        return;
    }
    // Loop-file devices with a bench position are on the loop only while their relay is on.
    s.bench.Carry(s.loop);
    // For this run only: the settings file is left as it is.
    m_ports->SetExplicit(kSimulatedPlcCom, QString::fromStdString(s.bench.Plc().DevicePath()));
    // PLC, relay bank and chamber take COM 21, 22 and 23, in that order.
    m_ports->SetExplicit(kSimulatedPlcCom + 1, QString::fromStdString(s.bench.RelayBank().DevicePath()));
    m_ports->SetExplicit(kSimulatedPlcCom + 2, QString::fromStdString(s.bench.Chamber().DevicePath()));
    // The multimeter's port, COM 24, is added only when the multimeter starts.
    if (s.meter.Start(&error))
        m_ports->SetExplicit(kSimulatedMeterCom, QString::fromStdString(s.meter.DevicePath()));
    else
        qCWarning(lcShell) << "simulated multimeter:" << error.c_str();
    const std::string library = sim::FindSimulatedGpibLibrary(QCoreApplication::applicationDirPath().toStdString());
    // VMC70_GPIB_TRACE is passed to the attach; it is empty when unset.
    const QByteArray trace = qgetenv("VMC70_GPIB_TRACE");
    if (!sim::AttachSimulatedGpib(library, &s.instruments, trace.toStdString(), &error)) {
        qCWarning(lcShell) << "simulated GPIB library:" << error.c_str();
        return;
    }
    // Recorded only after a successful attach, so the destructor detaches just what was attached.
    // The path is then exported as VMC70_GPIB_LIBRARY in this process's environment.
    s.gpibLibrary = library;
    qputenv("VMC70_GPIB_LIBRARY", QByteArray::fromStdString(library));
}

// Null unless StartSimulation succeeded.
sim::SimLoop* CVMC70App::SimulatedLoop() const { return m_simulation ? &m_simulation->loop : nullptr; }

CMainFrame* CVMC70App::CreateMainFrame() {
    // The frame gets a reference to this object and is owned by m_pMainWnd; OnCreate runs only
    // after construction finishes.
    m_pMainWnd = std::make_unique<CMainFrame>(*this);
    m_pMainWnd->OnCreate();
    return m_pMainWnd.get();
}

void CVMC70App::OnAppAbout() {
    // The dialog is modal and parented to the main frame, which is null if none was made.
    CAboutDlg dlg(VariantText(), m_pMainWnd.get());
    dlg.exec();
}

// Returns 2 for a parse error or a stray argument, 0 after printing help, and -1 with out filled
// when the program is to go on.
int CVMC70App::ReadCommandLine(const QStringList& arguments, CommandLine* out) {
    QCommandLineParser parser;
    parser.setApplicationDescription(res::TitleText());
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text."));
    const QCommandLineOption simulate(QStringLiteral("simulate"), QStringLiteral("Simulated transmitters."));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Serial device for this run."),
                                  QStringLiteral("path"));
    const QCommandLineOption benchDir(QStringLiteral("bench-dir"), QStringLiteral("Folder of the bench's files."),
                                      QStringLiteral("path"));
    parser.addOptions({help, simulate, port, benchDir});
    // --simulate takes no value; its FILE is the one positional argument.
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Loop file for --simulate."), QStringLiteral("[FILE]"));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "vmc70: %s\n%s", qPrintable(parser.errorText()), qPrintable(HelpText()));
        return 2;
    }
    // Help wins over the other options; the usage line names the program by the file name of
    // arguments[0].
    if (parser.isSet(help)) {
        std::printf("Usage: %s [--simulate [FILE] | --port PATH] [--bench-dir PATH]\n\n%s", qPrintable(QFileInfo(arguments.value(0)).fileName()),
                    qPrintable(HelpText()));
        std::fflush(stdout);
        return 0;
    }
    const QStringList rest = parser.positionalArguments();
    // At most one positional argument, and only with --simulate. "vmc70 extra" is refused and
    // names "extra"; with two arguments, the last one is named.
    if (rest.size() > 1 || (!rest.isEmpty() && !parser.isSet(simulate))) {
        std::fprintf(stderr, "vmc70: unexpected argument \"%s\"\n%s", qPrintable(rest.back()), qPrintable(HelpText()));
        return 2;
    }
    out->simulate = parser.isSet(simulate);
    // Empty when no file was given, which StartSimulation takes as the default loop.
    out->loopFile = rest.value(0);
    out->portSet = parser.isSet(port);
    out->port = parser.value(port);
    out->benchDirSet = parser.isSet(benchDir);
    out->benchDir = parser.value(benchDir);
    return -1;
}

int CVMC70App::CheckCommandLine(const QStringList& arguments) {
    CommandLine options;
    if (const int code = ReadCommandLine(arguments, &options); code >= 0)
        return code;
    // Loads the loop file into a throwaway loop only to check it; nothing of that loop is kept.
    if (options.simulate && !options.loopFile.isEmpty()) {
        sim::SimLoop probe; // read once more when the program starts it
        QString error;
        if (!sim::LoadLoopFile(probe, options.loopFile, &error)) {
            std::fprintf(stderr, "vmc70: %s\n", qPrintable(error));
            return 2;
        }
    }
    return -1;
}

int CVMC70App::InitInstance(const QStringList& arguments) {
    CommandLine options;
    // Ends at once with ReadCommandLine's code; returning 0 tells the caller not to run.
    if (const int code = ReadCommandLine(arguments, &options); code >= 0) {
        m_nExitCode = code;
        return 0;
    }

    if (!TakeInstanceLock()) {
        m_nExitCode = 0; // a copy already runs: end quietly
        return 0;
    }
    // Ports and settings come before the overrides, and the overrides before the simulation, which
    // adds its own COM entries to the map.
    EnumerateComPorts();
    LoadCommSettings();
    if (options.benchDirSet)
        SetBenchFolderOverride(options.benchDir);
    if (options.portSet)
        SetPortOverride(options.port.toStdString());
    if (options.simulate) {
        QString error;
        if (!StartSimulation(options.loopFile, &error)) {
            std::fprintf(stderr, "vmc70: %s\n", qPrintable(error));
            m_nExitCode = 2;
            return 0;
        }
    }

    // The frame is shown first, then centered on its screen's available area; without a screen it
    // stays where it was shown.
    CMainFrame* frame = CreateMainFrame();
    frame->show();
    frame->setWindowTitle(res::TitleText());
    if (QScreen* screen = frame->screen()) {
        const QRect area = screen->availableGeometry();
        frame->move(area.center() - frame->rect().center());
    }
    // 1 means the program is to run.
    return 1;
}
