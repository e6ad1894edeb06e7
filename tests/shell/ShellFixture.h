#pragma once
// The program window on the offscreen platform against an in-process simulated loop: settings in
// a scratch INI file, no serial ports, a page catalog whose openers record what they were asked
// to open. The adapter can be pulled out and put back (a fresh line on the same loop).
#include "common/ModalDialogs.h"
#include "common/Recorder.h"
#include "common/SimFixture.h"
#include "resources/CommandIds.h"
#include "shell/App.h"
#include "shell/DeviceTree.h"
#include "shell/FrameMenus.h"
#include "shell/MainFrame.h"
#include "shell/SearchOption.h"
#include "shell/StatusPanes.h"
#include "sim/SlaveFraming.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testing_support {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        Boxes().Clear();
        Boxes().SetDefaultAnswer(-1);
        Boxes().SetObserver(nullptr);
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
        line = vmc::SimulatedLine::Create();
    }
    void TearDown() override {
        Boxes().SetObserver(nullptr);
        app.reset();
        loop.Stop();
    }

    QString SettingsPath() const { return dir.filePath(QStringLiteral("vmc70.ini")); }
    // The audit log of writes goes to the scratch folder, not the user's data folder.
    void KeepRecordsInScratch() const {
        QSettings s(SettingsPath(), QSettings::IniFormat);
        if (!s.contains(QStringLiteral("Records/AuditLog")))
            s.setValue(QStringLiteral("Records/AuditLog"), dir.filePath(QStringLiteral("audit-log.tsv")));
    }
    std::unique_ptr<CProfile> Profile() const {
        return std::make_unique<CProfile>(std::make_unique<QSettings>(SettingsPath(), QSettings::IniFormat));
    }
    // An application object on the scratch settings and a machine without serial ports.
    std::unique_ptr<CVMC70App> MakeApp(ProgramVariant variant = ProgramVariant::User) {
        QDir(dir.path()).mkpath(QStringLiteral("sys"));
        KeepRecordsInScratch();
        return std::make_unique<CVMC70App>(variant, Profile(),
                                           std::make_unique<CComPortMap>(dir.filePath(QStringLiteral("sys")),
                                                                         dir.filePath(QStringLiteral("dev"))));
    }

    // Starts the loop (devices added before) and the program window on it.
    void StartProgram(ProgramVariant variant = ProgramVariant::User, bool loopRunning = true) {
        if (loopRunning)
            loop.Start(line->PeerFd());
        app = MakeApp(variant);
        RegisterRecordingPages(app->Catalog());
        app->SetPortFactory([this] {
            ++portsOpened;
            return line->CreatePort();
        });
        app->EnumerateComPorts();
        app->LoadCommSettings();
        frame = app->CreateMainFrame();
        frame->show();
        QCoreApplication::processEvents();
    }
    // The program as the executables start it: the real catalog of pages, the bench folder in the
    // scratch folder, then the window on the running loop.
    void StartRealProgram(ProgramVariant variant = ProgramVariant::User) {
        loop.Start(line->PeerFd());
        app = MakeApp(variant);
        RegisterProgramPages(app->Catalog());
        app->SetBenchFolderOverride(dir.filePath(QStringLiteral("bench")));
        app->SetPortFactory([this] { return line->CreatePort(); });
        app->EnumerateComPorts();
        app->LoadCommSettings();
        frame = app->CreateMainFrame();
        frame->show();
        QCoreApplication::processEvents();
    }
    // The administrator's program as `vmc70-admin --simulate FILE` starts it, FILE holding
    // `loopText` (transmitters behind the simulated bench's relays, say).
    bool StartSimulatedAdmin(const QByteArray& loopText) {
        QFile file(dir.filePath(QStringLiteral("loop.ini")));
        if (!file.open(QIODevice::WriteOnly) || file.write(loopText) != loopText.size())
            return false;
        file.close();
        app = MakeApp(ProgramVariant::Admin);
        RegisterProgramPages(app->Catalog());
        if (app->InitInstance({"vmc70-admin", "--simulate", file.fileName(), "--bench-dir", dir.filePath("bench")}) == 0)
            return false;
        frame = app->MainFrame();
        return true;
    }
    // Loop-file text for one model at bench positions, ids `idBase` + position.
    static QByteArray PositionedLoop(const char* model, std::initializer_list<int> positions, int idBase) {
        QByteArray text;
        for (int r : positions)
            text += QStringLiteral("[device%1]\nmodel=%2\nposition=%1\nid=%3\n")
                        .arg(r)
                        .arg(QLatin1String(model))
                        .arg(idBase + r)
                        .toLatin1();
        return text;
    }
    // The adapter comes back: a new line to the same loop.
    void Replug() {
        loop.Stop();
        line = vmc::SimulatedLine::Create();
        loop.Start(line->PeerFd());
    }

    // Openers that record the key and the current device, then "close" at once.
    void RegisterRecordingPages(CPageCatalog& catalog) {
        for (int key : pageKeys)
            catalog.Register(key, [this, key](IPageHost& host) {
                opened.push_back({key, host.CurrentDevice()});
                if (onOpen)
                    onOpen(host);
            });
    }

    void Command(int id) {
        frame->OnCommand(id);
        QCoreApplication::processEvents();
    }
    // Unticks "Auto Searching" and ticks these address boxes.
    void ChooseAddresses(std::initializer_list<int> addresses) {
        CSearchOption* form = frame->SearchOptionView();
        form->AutoSearching()->click();
        for (int a : addresses)
            form->AddressBox(a)->click();
    }
    // Runs the search over the option form's addresses and waits for its dialog to end.
    void Search() { Command(res::ID_SEARCH_DEVICE); }
    QAction* MenuAction(int id) { return frame->Menus().MenuAction(id); }
    QStringList TreeRows() {
        QStringList rows;
        QTreeWidgetItem* root = frame->DeviceTreeView()->Root();
        for (int i = 0; root && i < root->childCount(); ++i)
            rows << root->child(i)->text(0);
        return rows;
    }
    QString RootText() { return frame->DeviceTreeView()->Root()->text(0); }
    // Every request the link wrote on the line, in order.
    std::vector<sim::ParsedRequest> Requests() const { return ParsedRequests(*line); }
    std::vector<QString> BoxTexts() { return Boxes().Texts(); }

    struct Opened {
        int key;
        int device;
        bool operator==(const Opened& o) const { return key == o.key && device == o.device; }
    };

    QTemporaryDir dir;
    std::shared_ptr<vmc::SimulatedLine> line;
    sim::SimLoop loop;
    std::unique_ptr<CVMC70App> app;
    CMainFrame* frame = nullptr;
    int portsOpened = 0;
    std::vector<int> pageKeys = {res::ID_TRANSMITTER_INFO, res::ID_TRANSMITTER_SETUP, res::ID_TRANSMITTER_STATUS,
                                 res::ID_LCD_DISPLAY_MODE, res::ID_COMMAND_TEST,     res::ID_TOTALIZE,
                                 res::ID_GWR_LEVEL,        res::ID_FOR_DEBUG,        kPageTrendSingle,
                                 kPageTrendMulti};
    std::vector<Opened> opened;
    std::function<void(IPageHost&)> onOpen;
};

} // namespace testing_support
