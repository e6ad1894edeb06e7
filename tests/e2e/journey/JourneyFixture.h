#pragma once
// The program as a user meets it: started the way main() starts it (on --simulate, or with --port
// on a pseudo-terminal that hartsim serves), a search with Ctrl+S over addresses 0..15 (the last
// ones silent, as on most loops), a click on a tree row, then a window. The test listens as the
// frame monitor, so it sees every request the program put on the line, in order, in both modes.
#include "common/ModalDialogs.h"
#include "common/SimFixture.h"
#include "platform/RemoteEndpoint.h"
#include "platform/TimeScale.h"
#include "shell/App.h"
#include "shell/DeviceTree.h"
#include "shell/MainFrame.h"
#include "sim/SimConfig.h"
#include "sim/SlaveFraming.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testing_support {

enum class LoopKind { Simulated, Hartsim };

// One request as the monitor saw it go out.
struct LineRequest {
    int address = -1; // polling address, or the device the long address names (-1: unknown)
    int command = -1;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> frame; // the whole request as it went out, preambles included
};

class JourneyTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Starts the program with the default simulated loop, in-process or in hartsim.
    void StartProgram(LoopKind kind, ProgramVariant variant = ProgramVariant::User);
    // Ctrl+S, and the search runs to its end.
    void SearchWithCtrlS();
    // A click on the device's row makes it the current device.
    void ClickTreeRow(int address);
    // Presses a key sequence in the program window (an accelerator).
    void Press(const QKeySequence& keys);
    // hartsim ends (the modem's terminal goes away) and starts again on the same path.
    void RestartHartsim();

    // Runs inside() on the modal window of type D that `open` brings up, then makes sure the
    // window is gone (inside() closes it as a user would; one left open is a failure).
    template <class D> bool InWindow(const std::function<void()>& open, const std::function<void(D&)>& inside) {
        bool ran = false;
        // Lives only while the window can open: a window that never came does not leave it
        // waiting for the next one.
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* d = dynamic_cast<D*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            watch.stop();
            ran = true;
            inside(*d);
            if (QApplication::activeModalWidget() == d) {
                ADD_FAILURE() << "the window was left open";
                static_cast<QDialog*>(d)->reject();
            }
        });
        watch.start();
        open();
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran) << "the window did not open";
        return ran;
    }

    // Requests seen since the last Mark(), in order.
    void Mark() { m_mark = m_requests.size(); }
    std::vector<LineRequest> Since() const;
    std::vector<int> CommandsSince() const;
    // Until the requests since the mark begin with these commands and the link has settled.
    bool WaitCommands(const std::vector<int>& commands, int limitMs = 10000);
    // Until the link has nothing open and the loop has answered.
    bool WaitSettled(int limitMs = 10000);
    // Until pred holds, on the event loop.
    bool WaitUntil(const std::function<bool()>& pred, int limitMs = 10000) { return SpinUntil(pred, limitMs); }

    // The device's configuration: the live simulated device (in-process), or the default loop's
    // device as hartsim started it. Changes show only on the live one.
    template <class F> auto Device(int address, F f) {
        sim::SimLoop* live = app->SimulatedLoop();
        sim::SimLoop& l = live ? *live : reference;
        return l.With([&](sim::SimLoop& loop) { return f(*loop.AtAddress(address)); });
    }
    bool LiveDevice() const { return app->SimulatedLoop() != nullptr; }

    CMainFrame* frame() const { return app->MainFrame(); }
    QString AuditLogPath() const { return dir.filePath(QStringLiteral("audit-log.tsv")); }

    QTemporaryDir dir;
    LoopKind kind = LoopKind::Simulated;
    std::unique_ptr<CVMC70App> app;
    std::unique_ptr<QProcess> hartsim;
    sim::SimLoop reference; // the default loop, never started
    vmc::EndpointServer monitor;

private:
    void StartHartsim(const QString& link);
    void OnMonitor(const vmc::RemoteMessage& m);
    std::vector<LineRequest> m_requests;
    std::vector<std::uint8_t> m_frame;
    std::size_t m_mark = 0;
};

// Controls of a window by id.
template <class W = QWidget> W* Control(const QWidget* root, int id) {
    W* w = root->findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}
QString Text(const QWidget* root, int id);
// The user replaces what the field holds.
void Retype(QLineEdit* edit, const QString& text);
void Choose(QComboBox* list, const QString& text);
void Click(QAbstractButton* button);
// A check box or radio button takes a click on its mark or caption only, not anywhere in the row a
// layout stretched it to: the user clicks the caption.
void ClickCaption(QAbstractButton* button);
// A click on a tab of a sheet's tab bar.
void ClickSheetTab(QDialog& sheet, int index);

std::string ModeName(LoopKind k);
inline void PrintTo(LoopKind k, std::ostream* os) { *os << ModeName(k); }

// A window of the table: the tree row the user clicks first (-1: the device the search left
// current), the program variant, and the walk through the window.
struct JourneyWindow {
    const char* name;
    int address;
    ProgramVariant variant;
    std::function<void(JourneyTest&)> walk;
};
inline void PrintTo(const JourneyWindow& w, std::ostream* os) { *os << w.name; }

// The table's rows, by the menus they come from.
std::vector<JourneyWindow> TransmitterWindows();
std::vector<JourneyWindow> TrimWindows();
std::vector<JourneyWindow> DisplayWindows();
std::vector<JourneyWindow> TrendWindows();
std::vector<JourneyWindow> ServiceWindows();

} // namespace testing_support
