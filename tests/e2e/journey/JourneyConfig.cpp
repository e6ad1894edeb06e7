// Configuration files and calibration records the user's way: the program on its simulated loop,
// a search, a tree row, then the window from the Transmitter menu. A KP510's configuration is
// saved, compared with a second KP510, cloned onto it and read back equal, and a clone onto a
// temperature transmitter refused; a DAC trim is recorded as found and as left and saved as a
// certificate and a CSV table. Every write is in the audit log afterwards.
#include "JourneyFixture.h"

#include "config/Configuration.h"
#include "hart/AuditLog.h"
#include "pages/config/ConfigurationDialog.h"
#include "pages/records/CalibrationRecordDialog.h"
#include "pages/trim/DACTrimWizard.h"
#include "pages/trim/TrimIds.h"
#include "resources/CommandIds.h"
#include "shell/FrameMenus.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QTableWidget>

using namespace testing_support;

namespace {

using Dlg = CConfigurationDialog;

bool Idle(const Dlg& d) { return !d.Busy(); }

QStringList Column(const QTableWidget* t, int column) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, column)->text();
    return out;
}

QString AuditText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST_F(JourneyTest, ConfigurationSavedComparedClonedAndAnotherModelRefused) {
    StartProgram(LoopKind::Simulated);
    ASSERT_TRUE(LiveDevice());
    app->SimulatedLoop()->AddDevice(QStringLiteral("KP510"), 7, 0x00A107);
    Device(0, [](sim::SimDevice& d) {
        d.message = QStringLiteral("LINE 4 INLET");
        d.descriptor = QStringLiteral("INLET PRESSURE");
        d.damping = 2.5f;
        d.transferFunction = 1;
        return 0;
    });
    SearchWithCtrlS();
    ClickTreeRow(0);
    Boxes().Clear();
    const QString file = dir.filePath(QStringLiteral("pt101.json"));

    InWindow<Dlg>([&] { frame()->Menus().MenuAction(res::ID_CONFIGURATION_FILES)->trigger(); }, [&](Dlg& dlg) {
        // It opens on the current device and reads it.
        ASSERT_TRUE(WaitUntil([&] { return dlg.Source().has_value() && Idle(dlg); }));
        EXPECT_EQ(dlg.Source()->tag.trimmed(), QStringLiteral("PT-101"));
        EXPECT_EQ(dlg.Source()->damping, 2.5f);

        // Saved to a file that opens again as the same configuration.
        dlg.SetFileChooser([&](QWidget*, bool save, const QString&) { return save ? file : QString(); });
        Click(Control<QPushButton>(&dlg, Dlg::IDC_SAVE_SOURCE));
        const auto saved = config::LoadFile(file);
        ASSERT_TRUE(saved);
        EXPECT_TRUE(config::Compare(*saved, *dlg.Source()).empty());

        // Compared with the second KP510: the differences listed.
        Choose(Control<QComboBox>(&dlg, Dlg::IDC_TARGET_DEVICE), QStringLiteral("7: KP51-07 (KP510)"));
        Click(Control<QPushButton>(&dlg, Dlg::IDC_COMPARE));
        ASSERT_TRUE(WaitUntil([&] { return dlg.Target().has_value() && Idle(dlg); }));
        ClickCaption(Control<QCheckBox>(&dlg, Dlg::IDC_DIFFERENCES_ONLY));
        const auto* table = Control<QTableWidget>(&dlg, Dlg::IDC_TABLE);
        const QStringList labels = Column(table, 0);
        for (const char* label : {"Device ID", "Tag", "Descriptor", "Message", "Damping (s)", "Transfer function"})
            EXPECT_TRUE(labels.contains(QLatin1String(label))) << label << " in " << labels.join(QLatin1String(", ")).toStdString();
        EXPECT_FALSE(labels.contains(QStringLiteral("Upper range value")));
        const int row = static_cast<int>(labels.indexOf(QStringLiteral("Message")));
        EXPECT_EQ(table->item(row, 1)->text(), QStringLiteral("LINE 4 INLET"));
        EXPECT_EQ(table->item(row, 2)->text(), QString());
        EXPECT_EQ(Text(&dlg, Dlg::IDC_STATUS),
                  QStringLiteral("%1 settings differ between the source and device 7.").arg(table->rowCount()));

        // Cloned onto it after the preview, and read back equal.
        Mark();
        Boxes().QueueAnswer(vmc::IDYES);
        Click(Control<QPushButton>(&dlg, Dlg::IDC_CLONE));
        ASSERT_TRUE(WaitUntil([&] { return Idle(dlg) && Text(&dlg, Dlg::IDC_STATUS).startsWith(QStringLiteral("Written")); }))
            << Text(&dlg, Dlg::IDC_STATUS).toStdString();
        ASSERT_EQ(Boxes().Boxes().size(), 1u);
        const QString preview = Boxes().Boxes()[0].text;
        EXPECT_TRUE(preview.contains(QStringLiteral("Message:   ->  LINE 4 INLET"))) << preview.toStdString();
        EXPECT_TRUE(preview.contains(QStringLiteral("Tag: KP51-07  ->  PT-101"))) << preview.toStdString();
        EXPECT_FALSE(preview.contains(QStringLiteral("Device ID"))) << preview.toStdString();
        // The monitor names devices of the default loop only; the added KP510 shows as -1.
        std::vector<int> writes;
        for (const auto& r : Since())
            if ((r.address == 7 || r.address == -1) && hart::FindAuditedCommand(r.command))
                writes.push_back(r.command);
        EXPECT_EQ(writes, (std::vector<int>{18, 17, 19, 34, 47}));
        ASSERT_TRUE(dlg.Target());
        EXPECT_TRUE(config::WritableDifferences(*dlg.Target(), *dlg.Source()).empty());
        EXPECT_EQ(Device(7, [](sim::SimDevice& d) { return std::tuple(d.message.trimmed(), d.damping, d.tag.trimmed()); }),
                  std::tuple(QStringLiteral("LINE 4 INLET"), 2.5f, QStringLiteral("PT-101")));

        // A temperature transmitter is another model: refused, nothing written.
        Boxes().Clear();
        Mark();
        Choose(Control<QComboBox>(&dlg, Dlg::IDC_TARGET_DEVICE), QStringLiteral("1: TT-201 (KT410)"));
        Click(Control<QPushButton>(&dlg, Dlg::IDC_CLONE));
        ASSERT_TRUE(WaitUntil([&] { return Idle(dlg) && !Boxes().Boxes().empty(); }));
        EXPECT_EQ(Boxes().Boxes()[0].icon, vmc::BoxIcon::Error);
        EXPECT_TRUE(Boxes().Boxes()[0].text.contains(QStringLiteral("only to a device of the same model; nothing was written")))
            << Boxes().Boxes()[0].text.toStdString();
        for (const auto& r : Since())
            EXPECT_EQ(hart::FindAuditedCommand(r.command), nullptr) << "a write: command " << r.command;
        Boxes().Clear();
        Click(Control<QPushButton>(&dlg, Dlg::IDC_EXIT));
    });

    // Each write of the clone is a line of the audit log, with the value the device held before.
    const QString audit = AuditText(AuditLogPath());
    EXPECT_TRUE(audit.contains(QStringLiteral("\t7\t17\tMessage\t\tLINE 4 INLET\twritten"))) << audit.toStdString();
    EXPECT_TRUE(audit.contains(QStringLiteral("\t7\t34\tDamping (s)\t0.5\t2.5\twritten"))) << audit.toStdString();
    EXPECT_FALSE(audit.contains(QStringLiteral("\t1\t"))) << audit.toStdString();
}


TEST_F(JourneyTest, DacTrimRecordedAsFoundAndAsLeftIntoCertificateAndCsv) {
    using Rec = CCalibrationRecordDialog;
    StartProgram(LoopKind::Simulated);
    SearchWithCtrlS();
    ClickTreeRow(0);
    Boxes().Clear();
    const QString base = dir.filePath(QStringLiteral("pt101-dac"));
    records::CalibrationRecord shown;

    InWindow<Rec>([&] { frame()->Menus().MenuAction(res::ID_CALIBRATION_RECORD)->trigger(); }, [&](Rec& dlg) {
        dlg.SetFileChooser([&](QWidget*, const QString&) { return base; });
        Retype(Control<QLineEdit>(&dlg, Rec::IDC_USER), QStringLiteral("Kim, J."));
        // As found: the output is set to 4, 12 and 20 mA in turn and read at each, then let go.
        Mark();
        Click(Control<QPushButton>(&dlg, Rec::IDC_AS_FOUND));
        ASSERT_TRUE(WaitUntil([&] { return !dlg.Busy(); }));
        EXPECT_EQ(Text(&dlg, Rec::IDC_STATUS), QStringLiteral("As found: 3 points recorded."));
        std::vector<int> commands;
        for (const auto& r : Since())
            if (r.address == 0)
                commands.push_back(r.command);
        EXPECT_EQ(commands, (std::vector<int>{15, 40, 3, 2, 40, 3, 2, 40, 3, 2, 40}));
        EXPECT_FALSE(Device(0, [](sim::SimDevice& d) { return d.fixedCurrent; }).has_value());
        auto* table = Control<QTableWidget>(&dlg, Rec::IDC_TABLE);
        ASSERT_EQ(table->rowCount(), 3);
        for (int row = 0; row < 3; ++row)
            table->item(row, Rec::kMeter)->setText(QStringList{"4.2", "12.3", "20.4"}[row]);

        // The trim itself, in the DAC trim wizard the window opens: the meter read 4.2 and 20.4 mA.
        InWindow<CDACTrimPropSheet>([&] { Click(Control<QPushButton>(&dlg, Rec::IDC_TRIM)); }, [&](CDACTrimPropSheet& w) {
            const auto value = [&] { return Control<QLineEdit>(w.ActivePage(), res::IDC_DACTRIM_VALUE); };
            const auto setup = [&] { Click(Control<QPushButton>(w.ActivePage(), res::IDC_DACTRIM_SETUP)); };
            Mark();
            Click(w.NextButton()); // "Connect reference meter."
            Click(w.NextButton()); // "Setting field device output to 4mA."
            ASSERT_TRUE(WaitCommands({40}));
            Retype(value(), QStringLiteral("4.2"));
            setup();
            ASSERT_TRUE(WaitCommands({40, 45}));
            Click(w.NextButton());
            Click(w.NextButton()); // "Setting field device output to 20mA."
            ASSERT_TRUE(WaitCommands({40, 45, 40}));
            Retype(value(), QStringLiteral("20.4"));
            setup();
            ASSERT_TRUE(WaitCommands({40, 45, 40, 46}));
            Click(w.FinishButton());
        });
        ASSERT_TRUE(WaitSettled());

        // As left, and the meter now reads what the output was set to.
        Click(Control<QPushButton>(&dlg, Rec::IDC_AS_LEFT));
        ASSERT_TRUE(WaitUntil([&] { return !dlg.Busy(); }));
        EXPECT_EQ(Text(&dlg, Rec::IDC_STATUS), QStringLiteral("As left: 3 points recorded."));
        ASSERT_EQ(table->rowCount(), 6);
        for (int row = 3; row < 6; ++row)
            table->item(row, Rec::kMeter)->setText(QStringList{"4.0", "12.0", "20.0"}[row - 3]);
        shown = dlg.Record();
        Click(Control<QPushButton>(&dlg, Rec::IDC_SAVE));
        EXPECT_TRUE(Text(&dlg, Rec::IDC_STATUS).startsWith(QStringLiteral("Saved"))) << Text(&dlg, Rec::IDC_STATUS).toStdString();
        Click(Control<QPushButton>(&dlg, Rec::IDC_EXIT));
    });
    EXPECT_TRUE(Boxes().Texts().empty()) << Boxes().Texts().front().toStdString();

    // The loop current the device read back at each point: untrimmed as found, trimmed as left.
    const auto [gain, zero] = Device(0, [](sim::SimDevice& d) { return std::pair(d.dacGainTrim, d.dacZeroTrim); });
    ASSERT_EQ(shown.asFound.size(), 3u);
    ASSERT_EQ(shown.asLeft.size(), 3u);
    const double points[] = {4.0, 12.0, 20.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(shown.asFound[i].current, points[i], 1e-4);
        EXPECT_NEAR(shown.asLeft[i].current, points[i] * gain + zero, 1e-4);
    }
    EXPECT_NEAR(shown.asLeft[0].current, 3.8, 1e-4); // the trim moved the output by what the meter said

    // The CSV holds the record's rows; the certificate shows the same numbers.
    QFile csv(base + QStringLiteral(".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 7);
    QProcess pdftotext;
    pdftotext.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                    {QStringLiteral("-layout"), base + QStringLiteral(".pdf"), QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Performed by: Kim, J."))) << pdf.toStdString();
    for (int i = 0; i < 6; ++i) {
        const auto& p = i < 3 ? shown.asFound[static_cast<std::size_t>(i)] : shown.asLeft[static_cast<std::size_t>(i - 3)];
        const QStringList cells = {QString::number(i % 3 + 1), records::NumberText(p.applied), records::NumberText(p.pv),
                                   records::NumberText(p.percent), records::NumberText(p.current),
                                   records::NumberText(*p.meter)};
        EXPECT_TRUE(rows[i + 1].startsWith((i < 3 ? QStringLiteral("As found,") : QStringLiteral("As left,")) + cells.join(QLatin1Char(','))))
            << rows[i + 1].toStdString();
        EXPECT_TRUE(pdf.contains(cells.join(QLatin1Char(' ')))) << cells.join(QLatin1Char(' ')).toStdString();
    }
    // The user's name is kept for the next record.
    EXPECT_EQ(app->Profile().GetString(QStringLiteral("Records"), QStringLiteral("User")), QStringLiteral("Kim, J."));
    // The trim's writes and the record's fixed currents are in the audit log.
    const QString audit = AuditText(AuditLogPath());
    EXPECT_TRUE(audit.contains(QStringLiteral("\t0\t45\tDAC zero trim (meter mA at 4 mA)\t(not read)\t4.2\twritten"))) << audit.toStdString();
    EXPECT_TRUE(audit.contains(QStringLiteral("\t0\t40\tFixed loop current (mA, 0 leaves fixed mode)\t4\t12\twritten")));
}

TEST_F(JourneyTest, SensorTrimPointsAreTakenAfterTheUserAppliedEach) {
    using Rec = CCalibrationRecordDialog;
    StartProgram(LoopKind::Simulated);
    SearchWithCtrlS();
    ClickTreeRow(0);
    Boxes().Clear();
    InWindow<Rec>([&] { frame()->Menus().MenuAction(res::ID_CALIBRATION_RECORD)->trigger(); }, [&](Rec& dlg) {
        Choose(Control<QComboBox>(&dlg, Rec::IDC_PROCEDURE), QStringLiteral("Sensor trim (you apply each point's pressure)"));
        Retype(Control<QLineEdit>(&dlg, Rec::IDC_POINTS), QStringLiteral("0, 50"));
        // The user applies each pressure and presses OK: no output is fixed, the PV is read.
        Mark();
        Click(Control<QPushButton>(&dlg, Rec::IDC_AS_FOUND));
        ASSERT_TRUE(WaitUntil([&] { return !dlg.Busy(); }));
        EXPECT_EQ(Text(&dlg, Rec::IDC_STATUS), QStringLiteral("As found: 2 points recorded."));
        EXPECT_EQ(CommandsSince(), (std::vector<int>{15, 3, 2, 3, 2}));
        ASSERT_EQ(Boxes().Boxes().size(), 2u);
        EXPECT_EQ(Boxes().Boxes()[1].text, QStringLiteral("Apply 50 kPa to the transmitter, then press OK."));
        const auto rec = dlg.Record();
        ASSERT_EQ(rec.asFound.size(), 2u);
        EXPECT_EQ(rec.appliedUnit, QStringLiteral("kPa"));
        EXPECT_EQ(rec.asFound[1].applied, 50.0);
        // Cancel at a point: the stage stops and keeps what it had.
        Boxes().Clear();
        Boxes().QueueAnswer(vmc::IDCANCEL);
        Mark();
        Click(Control<QPushButton>(&dlg, Rec::IDC_AS_LEFT));
        ASSERT_TRUE(WaitUntil([&] { return !dlg.Busy(); }));
        EXPECT_EQ(Text(&dlg, Rec::IDC_STATUS), QStringLiteral("As left: stopped; nothing recorded."));
        EXPECT_EQ(CommandsSince(), (std::vector<int>{15}));
        EXPECT_TRUE(dlg.Record().asLeft.empty());
        EXPECT_EQ(dlg.Record().asFound.size(), 2u);
        Boxes().Clear();
        // Without a name the certificate is not saved.
        Click(Control<QPushButton>(&dlg, Rec::IDC_SAVE));
        ASSERT_EQ(Boxes().Boxes().size(), 1u);
        EXPECT_EQ(Boxes().Boxes()[0].text, QStringLiteral("Enter the name of the person who calibrated the device."));
        Boxes().Clear();
        Click(Control<QPushButton>(&dlg, Rec::IDC_EXIT));
    });
}

} // namespace
