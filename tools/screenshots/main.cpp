// Takes the manual's screenshots from the real program: the user variant (or, with --admin, the
// administrator's) on its built-in simulated loop, searched, with each window of its menu opened as
// a user would open it. With --bench, the administrator's relay bank tools on loop files that put
// transmitters behind the simulated bench's relays.
// Run under a display (scripts/screenshots.sh uses Xvfb); writes PNG files into the folder given.
// usage: vmc70-screenshots OUTPUT_FOLDER [--admin | --bench]
#include "pages/bench/AutoCalibrationForTemp.h"
#include "pages/bench/BenchGrid.h"
#include "pages/bench/DeviceSettingDlg.h"
#include "pages/bench/RemoteControlDlg.h"
#include "pages/bench/RemoteSetupDlg.h"
#include "pages/common/PropertyPage.h"
#include "pages/common/PropertySheet.h"
#include "pages/transmitter/TransmitterIds.h"
#include "resources/CommandIds.h"
#include "shell/App.h"
#include "shell/DesktopMessageBoxes.h"
#include "shell/DeviceTree.h"
#include "shell/MainFrame.h"
#include "shell/PageCatalog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kKeep = -2;
constexpr int kAll = -1;

struct Shot {
    const char* file;
    int command;
    int address;    // the current device while the window is open
    int tab = -1;   // a tab of the sheet to show, or the first
    int settleMs = 2500; // long enough for the window's reads at 1200 baud
    int ticked = kKeep;  // the transmitters ticked in the tree: kKeep, kAll, or this address alone
    int press = 0;       // a button of the window (by its id) the user presses first
};

// The windows of the user menu, each on a transmitter it is meant for.
const Shot kShots[] = {
    {"transmitter-information.png", res::ID_TRANSMITTER_INFO, 0},
    {"transmitter-information-sensor.png", res::ID_TRANSMITTER_INFO, 1, 1},
    {"transmitter-setup.png", res::ID_TRANSMITTER_SETUP, 0, -1, 4000},
    {"transmitter-trim.png", res::ID_TRANSMITTER_SETUP, 0, 1, 4000},
    {"transmitter-status.png", res::ID_TRANSMITTER_STATUS, 0},
    {"command-test.png", res::ID_COMMAND_TEST, 0, -1, 500},
    {"lcd-display-mode.png", res::ID_LCD_DISPLAY_MODE, 0},
    {"totalize.png", res::ID_TOTALIZE, 5},
    {"gwr-level.png", res::ID_GWR_LEVEL, 4},
    {"configuration-files.png", res::ID_CONFIGURATION_FILES, 0, -1, 6000},
    {"calibration-record.png", res::ID_CALIBRATION_RECORD, 0, -1, 500},
    // Data Trend trends the current transmitter alone, or every ticked one on a multi-drop loop.
    {"data-trend.png", res::ID_DATA_TREND, 0, -1, 8000, 0},
    {"data-trend-multidrop.png", res::ID_DATA_TREND, 1, -1, 12000, kAll},
};

// The administrator's service tools; the program variant that has them takes these.
const Shot kAdminShots[] = {
    {"for-debug.png", res::ID_FOR_DEBUG, 1},
    {"test-mode.png", res::ID_TEST_MODE, 1},
    {"cfg-mult.png", res::ID_CFG_MULT, 0},
    {"auto-zeroing.png", res::ID_AUTO_ZEROING, 0},
    {"initialize-for-temp.png", res::ID_INITIALIZE_TEMP, 1, -1, 500},
    {"cj-change.png", res::ID_IMSI2, 1, -1, 1500, kKeep, 1003}, // after "Read"
    {"self-compensation.png", res::ID_SELF_COMPENSATION, 0, -1, 500},
    {"ot-compensation.png", res::ID_IMSI, 0, 1, 4000, kKeep, 8194}, // the second tab after "Read"
    {"sensor-input-conversion.png", res::ID_IMSI, 1, -1, 4000, kKeep, 8194}, // after "Read"
};

// Ticks the rows as the shot wants them; the last ticked row becomes the current device.
void Tick(CLeftView& tree, int ticked, int current) {
    if (ticked == kKeep)
        return;
    for (int a = 0; a < 16; ++a)
        if (tree.RowOf(a))
            tree.CheckDevice(a, ticked == kAll || a == ticked);
    tree.CheckDevice(current, true);
}

// Keeps the event loop turning for a while (the link's answers arrive as events).
void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Keeps the event loop turning until `done` holds or the time is up; whether it holds.
bool PumpUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

bool Save(QWidget* w, const QString& path) {
    const bool ok = w->grab().save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Calls f with the next modal window once it is shown; the window is closed afterwards unless
// `close` is false (f closes it itself).
void OnNextModal(std::function<void(QWidget&)> f, bool close = true) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, f, close]() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        f(*w);
        if (!close)
            return;
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
    });
    timer->start();
}

// A field of the page changed as a user types it.
void TypeInto(QWidget* page, int id, const QString& text) {
    if (auto* e = page->findChild<QLineEdit*>(QString::number(id))) {
        e->setText(text);
        emit e->textEdited(text);
    }
}

// Transmitter Setup of the transmitter at address 0: a damping written and read back (the line
// under the fields), then a new range, whose Apply asks first to set the loop to manual (the
// prompt is caught and cancelled, so nothing is written).
int SafeProcedureShots(CMainFrame& frame, const QDir& out) {
    int failures = 0;
    CLeftView* tree = frame.DeviceTreeView();
    Tick(*tree, 0, 0);
    tree->setCurrentItem(tree->RowOf(0));
    Pump(300);
    OnNextModal([&](QWidget& w) {
        auto* sheet = dynamic_cast<CPropertySheet*>(&w);
        if (!sheet) {
            ++failures;
            return;
        }
        Pump(4000);
        TypeInto(sheet->ActivePage(), res::IDC_SETUP_DAMPING, QStringLiteral("2"));
        sheet->ApplyButton()->click();
        Pump(5000);
        failures += !Save(&w, out.filePath(QStringLiteral("setup-written.png")));
        TypeInto(sheet->ActivePage(), res::IDC_SETUP_UPPER, QStringLiteral("90"));
        bool prompted = false;
        OnNextModal([&](QWidget& box) {
            prompted = true;
            Pump(300);
            failures += !Save(&box, out.filePath(QStringLiteral("loop-prompt.png")));
        });
        sheet->ApplyButton()->click();
        failures += !prompted;
        Pump(300);
    });
    frame.OnCommand(res::ID_TRANSMITTER_SETUP);
    Pump(300);
    return failures;
}

// Remote Control on the simulated meter (COM24) with the transmitter at address 0: the setup with
// "Multimeter" chosen, then the window after one "측정".
int RemoteControlShots(CMainFrame& frame, const QDir& out) {
    int failures = 0;
    CLeftView* tree = frame.DeviceTreeView();
    Tick(*tree, 0, 0);
    tree->setCurrentItem(tree->RowOf(0));
    Pump(300);
    bool shown = false;
    OnNextModal(
        [&](QWidget& setup) {
            if (auto* b = setup.findChild<QAbstractButton*>(QString::number(CRemoteSetupDlg::IDC_MULTIMETER)))
                b->click();
            if (auto* port = setup.findChild<QComboBox*>(QString::number(CRemoteSetupDlg::IDC_PORT)))
                port->setCurrentIndex(port->findData(CVMC70App::kSimulatedMeterCom));
            Pump(300);
            failures += !Save(&setup, out.filePath(QStringLiteral("remote-control-setup.png")));
            OnNextModal([&](QWidget& w) {
                shown = true;
                Pump(1000);
                if (auto* b = w.findChild<QAbstractButton*>(QString::number(CRemoteControlDlg::IDC_MEASURE)))
                    b->click();
                Pump(3000);
                failures += !Save(&w, out.filePath(QStringLiteral("remote-control.png")));
            });
            static_cast<QDialog&>(setup).accept();
        },
        false);
    frame.OnCommand(res::ID_REMOTE_CONTROL);
    Pump(300);
    failures += !shown;
    return failures;
}

// The relay bank's port of the program's own simulated bench, chosen as a user chooses it.
bool ChooseRelayBank(CBenchPortBar& bar) {
    QComboBox* ports = bar.Combo();
    const int i = ports->findData(CVMC70App::kSimulatedPlcCom + 1);
    if (i < 0) {
        std::fprintf(stderr, "the relay bank's port is not listed\n");
        return false;
    }
    ports->setCurrentIndex(i);
    emit ports->activated(i);
    return true;
}

// Device Setting on KP510s behind relays 0 to 2: rows 1 to 4 identified (row 4 has no
// transmitter), then a unit, a range within the sensor's limits and tags written into rows 1 to 3.
int DeviceSettingShots(CMainFrame& frame, const QDir& out) {
    int failures = 0;
    bool shown = false;
    OnNextModal([&](QWidget& w) {
        auto* dlg = dynamic_cast<CDeviceSettingDlg*>(&w);
        if (!dlg)
            return;
        shown = true;
        using Dlg = CDeviceSettingDlg;
        const auto idle = [dlg] { return dlg->CurrentPass() == Dlg::Pass::None; };
        const auto tickRows = [dlg](int count) {
            dlg->findChild<QSpinBox*>(QString::number(Dlg::IDC_COUNT))->setValue(count);
            auto* all = dlg->findChild<QCheckBox*>(QString::number(Dlg::IDC_ALL_ROWS));
            all->setChecked(false);
            all->setChecked(true);
        };
        Pump(300);
        tickRows(4);
        if (!ChooseRelayBank(dlg->PortBar()) || !PumpUntil(idle, 60000)) {
            ++failures;
            return;
        }
        Pump(300);
        failures += !Save(dlg, out.filePath(QStringLiteral("device-setting.png")));

        tickRows(3);
        auto* unit = dlg->findChild<QComboBox*>(QString::number(Dlg::IDC_UNIT));
        unit->setCurrentIndex(unit->findText(QStringLiteral("kPa")));
        dlg->findChild<QCheckBox*>(QString::number(Dlg::IDC_ALL_UNIT))->setChecked(true);
        struct RangeField {
            int edit, allCheck;
            const char* value;
        };
        for (const RangeField& f : {RangeField{Dlg::IDC_LOWER, Dlg::IDC_ALL_LOWER, "0"},
                                    RangeField{Dlg::IDC_UPPER, Dlg::IDC_ALL_UPPER, "50"}}) {
            dlg->findChild<QLineEdit*>(QString::number(f.edit))->setText(QLatin1String(f.value));
            dlg->findChild<QCheckBox*>(QString::number(f.allCheck))->setChecked(true);
        }
        for (int row = 0; row < 3; ++row)
            dlg->Grid().SetText(row, Dlg::ColTag, QStringLiteral("PT-10%1").arg(row + 1));
        dlg->findChild<QPushButton*>(QString::number(Dlg::IDC_START))->click();
        if (!PumpUntil(idle, 90000)) {
            ++failures;
            return;
        }
        Pump(300);
        failures += !Save(dlg, out.filePath(QStringLiteral("device-setting-written.png")));
    });
    frame.OnCommand(res::ID_DEVICE_SETTING);
    Pump(300);
    failures += !shown;
    return failures;
}

// Auto Calibration For Temp on KT410s behind relays 2, 15 and 18: "Auto ColdJunction" after a
// "Device Search" of rows 2, 3, 16 and 19 (row 2 has no transmitter).
int AutoCalibrationShots(CMainFrame& frame, const QDir& out) {
    int failures = 0;
    bool shown = false;
    OnNextModal([&](QWidget& w) {
        auto* sheet = dynamic_cast<CAutoCalibrationForTemp*>(&w);
        if (!sheet)
            return;
        shown = true;
        CAutoColdJunction& page = sheet->ColdJunction();
        sheet->resize(sheet->width(), sheet->height() + 40); // down to row 19
        Pump(300);
        if (!ChooseRelayBank(page.PortBar())) {
            ++failures;
            return;
        }
        for (int row : {1, 2, 15, 18})
            page.Grid().SetTicked(row, true);
        page.findChild<QPushButton*>(QString::number(CRelayCalibrationPage::IDC_SEARCH))->click();
        if (!PumpUntil([&] { return !page.IsBusy(); }, 90000)) {
            ++failures;
            return;
        }
        Pump(500);
        failures += !Save(sheet, out.filePath(QStringLiteral("auto-calibration-for-temp.png")));
    });
    frame.OnCommand(res::ID_AUTOCAL_TEMP);
    Pump(300);
    failures += !shown;
    return failures;
}

struct BenchRun {
    const char* loop; // the loop file
    int (*take)(CMainFrame&, const QDir&);
};

const BenchRun kBenchRuns[] = {
    {"[device1]\nmodel=KP510\nposition=0\n"
     "[device2]\nmodel=KP510\nposition=1\nid=0x000A01\n"
     "[device3]\nmodel=KP510\nposition=2\nid=0x000A02\n",
     DeviceSettingShots},
    {"[device1]\nmodel=KT410\nposition=2\nid=0x000B02\n"
     "[device2]\nmodel=KT410\nposition=15\nid=0x000B0F\n"
     "[device3]\nmodel=KT410\nposition=18\nid=0x000B12\n",
     AutoCalibrationShots},
};

int Run(CMainFrame& frame, const QDir& out, bool admin) {
    int failures = 0;
    frame.resize(880, 700);
    Pump(500);

    // The search, caught while it runs, then the frame with the loop found.
    OnNextModal([&](QWidget& w) {
        Pump(1500);
        if (!admin)
            failures += !Save(&w, out.filePath(QStringLiteral("search.png")));
        // Let the search finish: the dialog closes itself.
        QDeadlineTimer deadline(60000);
        while (w.isVisible() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    });
    frame.OnCommand(res::ID_SEARCH_DEVICE);
    CLeftView* tree = frame.DeviceTreeView();
    if (QTreeWidgetItem* row = tree->RowOf(0))
        tree->setCurrentItem(row);
    Pump(2500);
    if (!admin)
        failures += !Save(&frame, out.filePath(QStringLiteral("vmc70-main.png")));

    const std::vector<Shot> shots = admin ? std::vector<Shot>(std::begin(kAdminShots), std::end(kAdminShots))
                                          : std::vector<Shot>(std::begin(kShots), std::end(kShots));
    for (const Shot& s : shots) {
        QTreeWidgetItem* row = tree->RowOf(s.address);
        if (!row) {
            std::fprintf(stderr, "no device at address %d for %s\n", s.address, s.file);
            ++failures;
            continue;
        }
        Tick(*tree, s.ticked, s.address);
        tree->setCurrentItem(row);
        Pump(300);
        if (!frame.IsCommandAvailable(s.command)) {
            std::fprintf(stderr, "command %d is not available for %s\n", s.command, s.file);
            ++failures;
            continue;
        }
        OnNextModal([&](QWidget& w) {
            if (auto* sheet = dynamic_cast<CPropertySheet*>(&w); sheet && s.tab >= 0)
                sheet->SetActivePage(s.tab);
            if (s.press)
                if (auto* button = w.findChild<QAbstractButton*>(QString::number(s.press)))
                    button->click();
            Pump(s.settleMs);
            failures += !Save(&w, out.filePath(QString::fromLatin1(s.file)));
        });
        frame.OnCommand(s.command);
        Pump(300);
    }
    if (!admin)
        failures += SafeProcedureShots(frame, out);
    else
        failures += RemoteControlShots(frame, out);
    return failures;
}

// Starts the program variant on its simulated loop (`loopFile`, or the built-in one) and runs
// `take` on its main frame; the number of shots that failed.
int WithProgram(bool admin, const QString& loopFile, const std::function<int(CMainFrame&)>& take) {
    int failures = 0;
    CVMC70App theApp(admin ? ProgramVariant::Admin : ProgramVariant::User);
    RegisterProgramPages(theApp.Catalog());
    QStringList arguments{QStringLiteral("vmc70"), QStringLiteral("--simulate")};
    if (!loopFile.isEmpty())
        arguments << loopFile;
    if (!theApp.InitInstance(arguments)) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    CMainFrame* frame = theApp.MainFrame();
    QTimer::singleShot(0, [&] {
        failures = take(*frame);
        QApplication::quit();
    });
    QApplication::exec();
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QLatin1String mode(argc == 3 ? argv[2] : "");
    const bool admin = mode == QLatin1String("--admin");
    const bool bench = mode == QLatin1String("--bench");
    if (argc != 2 && !admin && !bench) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--admin | --bench]\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 2;
    }
    QApplication::setOrganizationName(CProfile::Organization());
    QApplication::setApplicationName(CProfile::Application());
    vmc::SetMessageBoxService(std::make_shared<CDesktopMessageBoxes>());
    int failures = 0;
    if (bench) {
        QTemporaryDir loops;
        for (const BenchRun& run : kBenchRuns) {
            QFile file(loops.filePath(QStringLiteral("bench.ini")));
            if (!loops.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(run.loop) < 0) {
                std::fprintf(stderr, "cannot write a loop file\n");
                return 1;
            }
            file.close();
            failures += WithProgram(true, file.fileName(), [&](CMainFrame& frame) {
                frame.resize(880, 700);
                Pump(500);
                return run.take(frame, out);
            });
        }
    } else {
        failures = WithProgram(admin, {}, [&](CMainFrame& frame) { return Run(frame, out, admin); });
    }
    vmc::SetMessageBoxService(nullptr);
    return failures == 0 ? 0 : 1;
}
