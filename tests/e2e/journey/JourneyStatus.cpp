// Status in words, walked the user's way: the device list sums each device up as OK, warning or
// failure with the raw status bytes beside it, and the Transmitter Status window names every set
// bit of the last answer and of command 48's standard bytes.
#include "JourneyFixture.h"

#include "pages/transmitter/TransmitterIds.h"
#include "pages/transmitter/TransmitterStatus.h"
#include "shell/DeviceListView.h"

#include <QPushButton>
#include <QRegularExpression>

using namespace res;

namespace testing_support {
namespace {

const QKeySequence kCtrlA(Qt::CTRL | Qt::Key_A);

QString Health(JourneyTest& t, int address) {
    CVMC70View* list = t.frame()->DeviceListView();
    const int row = list->RowOf(address);
    EXPECT_GE(row, 0) << "no row for " << address;
    return row < 0 ? QString() : list->item(row, CVMC70View::kHealthColumn)->text();
}

} // namespace

TEST_F(JourneyTest, TheDeviceListAndTheStatusWindowSayWhatTheStatusBitsMean) {
    StartProgram(LoopKind::Simulated);
    ASSERT_TRUE(LiveDevice());
    // A HART 7 device of another maker whose command 48 reports maintenance due and an electronic
    // defect; a Korvex transmitter in malfunction; one with its loop current saturated.
    app->SimulatedLoop()->AddDevice(QStringLiteral("H7PT"), 7, 0x00E707);
    Device(7, [](sim::SimDevice& d) {
        d.extendedStatus = 0x01;
        return d.standardizedStatus0 = 0x40;
    });
    Device(1, [](sim::SimDevice& d) { return d.extraStatus = 0x80; });
    Device(2, [](sim::SimDevice& d) { return d.extraStatus = 0x04; });
    SearchWithCtrlS();

    EXPECT_TRUE(Health(*this, 0).startsWith("OK (")) << Health(*this, 0).toStdString();
    EXPECT_TRUE(Health(*this, 1).startsWith("Failure (80)") || Health(*this, 1).startsWith("Failure (A0)")) << Health(*this, 1).toStdString();
    EXPECT_TRUE(Health(*this, 2).startsWith("Warning (")) << Health(*this, 2).toStdString();
    EXPECT_TRUE(Health(*this, 7).startsWith("OK (")) << "command 48 not read yet: " << Health(*this, 7).toStdString();
    CVMC70View* list = frame()->DeviceListView();
    EXPECT_TRUE(list->item(list->RowOf(1), CVMC70View::kHealthColumn)->toolTip().contains("Device Malfunction"));

    // The malfunctioning Korvex transmitter: HART 5, so command 48 is the maker's own bytes and
    // only the device status is put in words.
    ClickTreeRow(1);
    InWindow<CTransmitterStatus>([&] { Press(kCtrlA); }, [&](CTransmitterStatus& dlg) {
        ASSERT_TRUE(WaitUntil([&] { return !dlg.MeaningsText().isEmpty(); }));
        ASSERT_TRUE(WaitSettled());
        const QString text = dlg.MeaningsText();
        EXPECT_TRUE(text.contains(QRegularExpression("Device status 0x[8A]0: Device Malfunction"))) << text.toStdString();
        EXPECT_FALSE(text.contains("Extended device status")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("Health: Failure")) << text.toStdString();
        Click(Control<QPushButton>(&dlg, 1));
    });

    // The HART 7 device: the extended and standardized status bytes in words, then the device
    // clears them and "Status" shows it.
    ClickTreeRow(7);
    InWindow<CTransmitterStatus>([&] { Press(kCtrlA); }, [&](CTransmitterStatus& dlg) {
        ASSERT_TRUE(WaitUntil([&] { return !dlg.MeaningsText().isEmpty(); }));
        ASSERT_TRUE(WaitSettled());
        QString text = dlg.MeaningsText();
        EXPECT_TRUE(text.contains("Extended device status 0x01: Maintenance Required")) << text.toStdString();
        EXPECT_TRUE(text.contains("Device operating mode 0x00: Normal (0)")) << text.toStdString();
        EXPECT_TRUE(text.contains("Standardized status 0 0x40: Electronic Defect")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("Health: Failure")) << text.toStdString();
        EXPECT_TRUE(Health(*this, 7).startsWith("Failure (") && Health(*this, 7).endsWith(" 01 40)"))
            << Health(*this, 7).toStdString();

        Device(7, [](sim::SimDevice& d) {
            d.extendedStatus = 0;
            return d.standardizedStatus0 = 0x01;
        });
        Mark();
        Click(Control<QPushButton>(&dlg, IDC_STATUS_READ));
        ASSERT_TRUE(WaitCommands({48}));
        text = dlg.MeaningsText();
        EXPECT_TRUE(text.contains("Extended device status 0x00: none")) << text.toStdString();
        EXPECT_TRUE(text.contains("Standardized status 0 0x01: Simulation Active")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("Health: Warning")) << text.toStdString();
        EXPECT_TRUE(Health(*this, 7).startsWith("Warning (")) << Health(*this, 7).toStdString();
        Click(Control<QPushButton>(&dlg, 1));
    });
}

} // namespace testing_support
