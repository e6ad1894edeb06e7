/*
 * Runs the program the way a user meets it and records every request it puts on the line. SetUp
 * sends the program's runtime files to a scratch folder and starts listening as the frame monitor;
 * StartProgram builds the application on that folder, in-process with --simulate or against a
 * hartsim process serving a link path. OnMonitor collects request bytes until an end mark, then
 * parses them into a LineRequest. A test calls Mark(), acts through simulated keys and clicks, and
 * WaitCommands checks that the requests since the mark begin with the expected commands and waits
 * for the link to settle. The control helpers find widgets by an object name equal to the decimal
 * id.
 */
#include "JourneyFixture.h"

#include "hart/LinkRelay.h"
#include "shell/PageCatalog.h"

#include <QApplication>
#include <QTabBar>
#include <QWindow>

namespace testing_support {

void JourneyTest::SetUp() {
    // Clears the message boxes, sets their default answer to -1 and removes any observer, so
    // nothing a previous test queued carries over.
    Boxes().Clear();
    Boxes().SetDefaultAnswer(-1);
    Boxes().SetObserver(nullptr);
    ASSERT_TRUE(dir.isValid());
    // Lock, endpoints and settings of this run stay in the scratch folder.
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    // The reference loop gets the default devices but is never started; it stands in as device
    // configuration under hartsim and resolves long addresses in OnMonitor.
    sim::AddDefaultLoop(reference);
    monitor.SetHandler([this](const vmc::RemoteMessage& m) { OnMonitor(m); });
    // Listening must already work when the program starts, or its first requests would go unseen.
    ASSERT_TRUE(monitor.Listen(QStringLiteral("FrameDebug")));
}

void JourneyTest::TearDown() {
    Boxes().SetObserver(nullptr);
    app.reset();
    if (hartsim) {
        hartsim->terminate();
        hartsim->waitForFinished(5000);
    }
}

void JourneyTest::StartProgram(LoopKind k, ProgramVariant variant) {
    kind = k;
    QDir(dir.path()).mkpath(QStringLiteral("sys"));
    {
        // Records of the run (the audit log of writes) stay in the scratch folder.
        QSettings s(dir.filePath(QStringLiteral("vmc70.ini")), QSettings::IniFormat);
        // The inner scope destroys this QSettings, writing the value to the ini before CProfile
        // opens the same file.
        s.setValue(QStringLiteral("Records/AuditLog"), AuditLogPath());
    }
    auto profile = std::make_unique<CProfile>(
        std::make_unique<QSettings>(dir.filePath(QStringLiteral("vmc70.ini")), QSettings::IniFormat));
    app = std::make_unique<CVMC70App>(variant, std::move(profile),
                                      std::make_unique<CComPortMap>(dir.filePath(QStringLiteral("sys")),
                                                                    dir.filePath(QStringLiteral("dev"))));
    RegisterProgramPages(app->Catalog());
    QStringList args = {QStringLiteral("vmc70")};
    if (k == LoopKind::Simulated) {
        args << QStringLiteral("--simulate");
    } else {
        const QString link = dir.filePath(QStringLiteral("modem"));
        StartHartsim(link);
        args << QStringLiteral("--port") << link;
    }
    // InitInstance must return 1; otherwise the program's exit code goes into the message.
    ASSERT_EQ(app->InitInstance(args), 1) << "exit " << app->ExitCode();
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame()->Comm().IsConnected()) << frame()->Comm().LastConnectError();
}

void JourneyTest::StartHartsim(const QString& link) {
    hartsim = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    // Gives hartsim the same VMC70_TIME_SCALE value the test process uses.
    env.insert(QStringLiteral("VMC70_TIME_SCALE"), QString::number(vmc::TimeScale()));
    hartsim->setProcessEnvironment(env);
    hartsim->start(QStringLiteral(HARTSIM_PATH), {QStringLiteral("--link"), link});
    ASSERT_TRUE(hartsim->waitForStarted(5000));
    // The link path appearing is the sign that hartsim is serving; on timeout its stderr goes into
    // the message.
    ASSERT_TRUE(SpinUntil([&] { return QFileInfo::exists(link); }, 10000))
        << hartsim->readAllStandardError().toStdString();
}

void JourneyTest::RestartHartsim() {
    ASSERT_TRUE(hartsim);
    const QString link = dir.filePath(QStringLiteral("modem"));
    hartsim->terminate(); // by its own id
    ASSERT_TRUE(hartsim->waitForFinished(5000));
    // The link path must be gone before restarting, so StartHartsim's wait for it really waits for
    // the new process.
    ASSERT_FALSE(QFileInfo::exists(link));
    StartHartsim(link);
}

void JourneyTest::Press(const QKeySequence& keys) {
    // Accelerators reach only the active window, as on a desktop.
    frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame(), 5000));
    QTest::keySequence(frame(), keys);
}

void JourneyTest::SearchWithCtrlS() {
    Mark();
    Press(QKeySequence(Qt::CTRL | Qt::Key_S)); // returns when the search window has closed
    ASSERT_TRUE(WaitSettled());
    ASSERT_FALSE(frame()->IsSearching());
    // Every address of the default loop answered; the search ended on silent ones.
    std::vector<int> probed;
    for (const auto& r : Since())
        if (r.command == 0)
            probed.push_back(r.address);
    ASSERT_FALSE(probed.empty());
    // The last command 0 goes to 15, and the link ends in NORESPONSE because that address is
    // silent.
    ASSERT_EQ(probed.back(), 15) << "the search ends on the last address";
    const int state = frame()->Comm().GetComState();
    ASSERT_EQ(state, hart::NORESPONSE_COM_STATE) << "the last address of the search is silent";
    // A row for every device on the loop (a test may have added one to the default seven).
    const int devices = LiveDevice() ? app->SimulatedLoop()->With([](sim::SimLoop& l) {
        int n = 0;
        for (int a = 0; a < 16; ++a)
            n += l.AtAddress(a) != nullptr;
        return n;
    })
                                     : 7;
    ASSERT_EQ(frame()->DeviceTreeView()->Root()->childCount(), devices);
    Boxes().Clear();
}

void JourneyTest::ClickTreeRow(int address) {
    CLeftView* tree = frame()->DeviceTreeView();
    QTreeWidgetItem* row = tree->RowOf(address);
    ASSERT_NE(row, nullptr) << "no row for address " << address;
    const QRect r = tree->visualItemRect(row);
    // Clicks mid-row, but at least 8 pixels right of the row's mark, so the click lands past the
    // mark; centre x 40 with the mark ending at 60 clicks at x 68.
    const QPoint at(std::max(r.center().x(), tree->MarkRect(row).right() + 8), r.center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    ASSERT_EQ(frame()->CurrentDevice(), address);
}

std::vector<LineRequest> JourneyTest::Since() const {
    // The mark is clamped to the list size so Since() can never start past the end.
    return {m_requests.begin() + static_cast<long>(std::min(m_mark, m_requests.size())), m_requests.end()};
}

std::vector<int> JourneyTest::CommandsSince() const {
    std::vector<int> out;
    for (const auto& r : Since())
        out.push_back(r.command);
    return out;
}

bool JourneyTest::WaitSettled(int limitMs) {
    const bool ok = SpinUntil(
        [&] {
            const int s = frame()->Comm().GetComState();
            // Idle, a com error and no response each count as settled: the link has nothing open.
            return s == hart::IDLE_COM_STATE || s == hart::COMERROR_COM_STATE || s == hart::NORESPONSE_COM_STATE;
        },
        limitMs);
    // One more event pass lets the windows react to the last answer before the test reads them.
    QCoreApplication::processEvents();
    return ok;
}

bool JourneyTest::WaitCommands(const std::vector<int>& commands, int limitMs) {
    // Waits only for the count; the seen commands must then begin with the expected ones, and
    // later ones are allowed: {143, 149} passes against {143, 149, 3}.
    const bool sent = SpinUntil([&] { return CommandsSince().size() >= commands.size(); }, limitMs);
    const auto seen = CommandsSince();
    EXPECT_TRUE(sent && std::equal(commands.begin(), commands.end(), seen.begin()))
        << "expected " << ::testing::PrintToString(commands) << ", saw " << ::testing::PrintToString(seen);
    // std::equal runs only after `sent` shows seen is at least as long as commands, and settling
    // is waited for only after a match.
    return sent && std::equal(commands.begin(), commands.end(), seen.begin()) && WaitSettled(limitMs);
}

void JourneyTest::OnMonitor(const vmc::RemoteMessage& m) {
    if (m.msg != vmc::WM_FRAMEDEBUG_REQ_BYTE)
        return;
    // Each request byte arrives alone in lParam; the end mark closes the frame.
    if (m.lParam != vmc::kFrameDebugEndMark) {
        m_frame.push_back(static_cast<std::uint8_t>(m.lParam));
        return;
    }
    sim::ParsedRequest p;
    std::size_t used = 0;
    LineRequest r;
    // A frame that does not parse is still recorded, with command and address -1 and its raw
    // bytes.
    if (sim::ParseRequest(m_frame.data(), m_frame.size(), p, &used) == sim::ParseStatus::Frame) {
        r.command = p.command;
        r.data = p.data;
        if (p.shortFrame) {
            r.address = p.shortAddress;
        } else {
            // The last three long-address bytes form the device id, looked up in the reference
            // loop for its polling address; an unknown id leaves -1.
            const std::uint32_t id = (p.longAddress[2] << 16) | (p.longAddress[3] << 8) | p.longAddress[4];
            reference.With([&](sim::SimLoop& l) {
                if (const sim::SimDevice* d = l.ById(id))
                    r.address = d->pollingAddress;
                return 0;
            });
        }
    }
    r.frame = m_frame;
    m_requests.push_back(std::move(r));
    m_frame.clear();
}

QString Text(const QWidget* root, int id) {
    const QString name = QString::number(id);
    // Tries line edit, combo box, label, then button; the first with the id as object name wins.
    if (auto* e = root->findChild<QLineEdit*>(name))
        return e->text();
    if (auto* c = root->findChild<QComboBox*>(name))
        return c->currentText();
    if (auto* l = root->findChild<QLabel*>(name))
        return l->text();
    if (auto* b = root->findChild<QAbstractButton*>(name))
        return b->text();
    ADD_FAILURE() << "no control " << id;
    return {};
}

void Retype(QLineEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    // Select-all then Delete empties the field, then the text is typed key by key as a user would.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void Choose(QComboBox* list, const QString& text) {
    ASSERT_NE(list, nullptr);
    const int row = list->findText(text);
    ASSERT_GE(row, 0) << "no entry " << text.toStdString();
    list->setFocus();
    // Steps with the arrow keys to the row, so the change comes through the keyboard: current row
    // 0, target 2 takes two Down presses.
    while (list->currentIndex() < row)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > row)
        QTest::keyClick(list, Qt::Key_Up);
}

void Click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // A disabled button fails the test instead of silently ignoring the click.
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

void ClickCaption(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    // x is half the smaller of width and size hint, over the mark or caption: a 300-wide box with
    // an 80-wide hint is clicked at x 40.
    const QPoint caption(std::min(button->width(), button->sizeHint().width()) / 2, button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, {}, caption);
}

void ClickSheetTab(QDialog& sheet, int index) {
    auto* tabs = sheet.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_LT(index, tabs->count());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

std::string ModeName(LoopKind k) { return k == LoopKind::Simulated ? "simulated" : "hartsim"; }

} // namespace testing_support
