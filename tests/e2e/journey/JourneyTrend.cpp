// The Data Trend windows: the trend of one transmitter at address 0 (reached by unticking every
// other tree row) with its Dynamic Variable page, the multi-drop trend of every ticked row with its
// Dynamic Variable page, Log File Setup, and the log files "Data Logging" writes.
#include "JourneyFixture.h"

#include "hart/CodeTables.h"
#include "monitor/LineChartCtrl.h"
#include "monitor/LineProgressCtrl.h"
#include "monitor/trend/CheckPropSheet.h"
#include "monitor/trend/DataDV.h"
#include "monitor/trend/DataDVMultiPage.h"
#include "monitor/trend/DataGraphMulti.h"
#include "monitor/trend/DataGraphSingle.h"
#include "monitor/trend/LogFileSetupDlg.h"
#include "monitor/trend/TrendSettings.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidgetItem>
#include <cmath>

namespace testing_support {
namespace {

const QKeySequence kCtrlT(Qt::CTRL | Qt::Key_T);
const QKeySequence kCtrlL(Qt::CTRL | Qt::Key_L);

// What a device's values may be: its range and where its process drifts.
struct DeviceView {
    QString unit;   // "(kPa)"
    QString svUnit; // empty without SV
    float sv = 0.0f;
    float lower = 0.0f, upper = 0.0f;
    float low = 0.0f, high = 0.0f; // the PV stays within these

    float Span() const { return upper - lower; }
    float Percent(float pv) const { return (pv - lower) / Span() * 100.0f; }
    float Current(float pv) const { return 4.0f + 16.0f * (pv - lower) / Span(); }
};

QString UnitOf(int code) { return QStringLiteral("(%1)").arg(hart::GetCodeName(hart::UnitTable(), code)); }

DeviceView View(JourneyTest& t, int address) {
    return t.Device(address, [](sim::SimDevice& d) {
        DeviceView v;
        v.unit = UnitOf(d.pvUnit);
        if (!d.secondary.empty()) {
            v.svUnit = UnitOf(d.secondary[0].unit);
            v.sv = d.secondary[0].value;
        }
        v.lower = d.lowerRange;
        v.upper = d.upperRange;
        const float reach = d.processAmplitude + 6 * d.processNoise + 0.001f;
        v.low = d.processCenter - reach;
        v.high = d.processCenter + reach;
        return v;
    });
}

// "12.3456 (kPa)" or "12.3456": the number in front.
float Leading(const QString& text) {
    bool ok = false;
    const float v = text.trimmed().section(QLatin1Char(' '), 0, 0).toFloat(&ok);
    return ok ? v : std::nanf("");
}

// The mark in front of a tree row, as the user clicks it.
void ClickMark(JourneyTest& t, int address) {
    CLeftView* tree = t.frame()->DeviceTreeView();
    QTreeWidgetItem* row = tree->RowOf(address);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->MarkRect(row).center());
    QCoreApplication::processEvents();
}

// Every row but address 0 unticked: a trend of one transmitter.
void OnlyAddressZero(JourneyTest& t) {
    for (int a = 1; a <= 6; ++a)
        ClickMark(t, a);
    ASSERT_EQ(t.frame()->SelectedDevices().Values(), std::vector<int>{0});
    ASSERT_EQ(t.frame()->CurrentDevice(), 0);
}

// Where the first n requests since the mark went (polling goes on meanwhile).
std::vector<int> AddressesSince(const JourneyTest& t, std::size_t n) {
    std::vector<int> out;
    for (const auto& r : t.Since())
        if (out.size() < n)
            out.push_back(r.address);
    return out;
}

CTrendSettings Settings(JourneyTest& t) { return CTrendSettings(t.app->Profile()); }

// Ctrl+T; the sheet's first page reads (15, then PV with the maker's 210 and the current with 2)
// on one device, or asks every ticked device but address 0 for its variables (3) on a loop.
template <class Page> void OpenTrend(JourneyTest& t, const std::function<void(CCheckPropSheet&, Page&)>& inside) {
    t.Mark();
    t.InWindow<CCheckPropSheet>([&] { t.Press(kCtrlT); }, [&](CCheckPropSheet& sheet) {
        auto* page = qobject_cast<Page*>(sheet.Page(0));
        ASSERT_NE(page, nullptr) << "another trend page opened";
        if constexpr (std::is_same_v<Page, CDataGraphSingle>) {
            ASSERT_TRUE(t.WaitCommands({15, 210, 2}));
            EXPECT_EQ(AddressesSince(t, 3), std::vector<int>(3, 0));
        } else {
            ASSERT_TRUE(t.WaitCommands({3, 3, 3, 3, 3, 3}));
            EXPECT_EQ(AddressesSince(t, 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        }
        inside(sheet, *page);
        Click(sheet.CancelButton()); // "&Exit"
    });
}

// Data Trend of the KP510 at 0: the chart's scale from its range, PV, current and percent on the
// fields, the meter and the bar; a new query time and chart maximum applied.
void TrendSingleWalk(JourneyTest& t) {
    OnlyAddressZero(t);
    const DeviceView d = View(t, 0);
    OpenTrend<CDataGraphSingle>(t, [&](CCheckPropSheet& sheet, CDataGraphSingle& page) {
        ASSERT_TRUE(t.WaitUntil([&] { return page.Meter().Value() != 0.0; })) << "no current on the meter";
        EXPECT_EQ(Text(&page, 1262), QString::number(d.upper + d.Span() / 10, 'f', 1));
        EXPECT_EQ(Text(&page, 1091), QString::number(d.lower - d.Span() / 10, 'f', 1));
        const float pv = Text(&page, 1237).toFloat();
        EXPECT_GE(pv, d.low);
        EXPECT_LE(pv, d.high);
        EXPECT_EQ(Text(&page, 1255), d.unit);
        const float current = Text(&page, 1235).toFloat();
        const float percent = Text(&page, 1236).toFloat();
        EXPECT_NEAR(current, d.Current(pv), 0.05f);
        EXPECT_NEAR(percent, d.Percent(pv), 0.3f);
        EXPECT_FLOAT_EQ(static_cast<float>(page.Meter().Value()), current);
        EXPECT_FLOAT_EQ(page.PercentBar()->Percent(), percent);
        EXPECT_EQ(page.Chart()->Upper(), Text(&page, 1262).toFloat());

        Retype(Control<QLineEdit>(&page, 1264), QStringLiteral("2000"));
        Retype(Control<QLineEdit>(&page, 1262), QStringLiteral("150"));
        Click(sheet.ApplyButton());
        EXPECT_EQ(page.Chart()->Upper(), 150.0f);
        EXPECT_EQ(Settings(t).GetInt(trendkeys::kQueryTime), 2000);
        EXPECT_EQ(Settings(t).GetText(trendkeys::kPVUpperRange), QStringLiteral("150"));
        t.Mark();
        EXPECT_TRUE(t.WaitCommands({210, 2})) << "polling goes on";
    });
    OpenTrend<CDataGraphSingle>(t, [&](CCheckPropSheet&, CDataGraphSingle& page) {
        EXPECT_EQ(Text(&page, 1264), QStringLiteral("2000"));
    });
}

// Its "Dynamic Variable" page: PV and SV with their units, the loop current and the percent.
void TrendSingleDVWalk(JourneyTest& t) {
    OnlyAddressZero(t);
    const DeviceView d = View(t, 0);
    OpenTrend<CDataGraphSingle>(t, [&](CCheckPropSheet& sheet, CDataGraphSingle&) {
        auto* page = qobject_cast<CDataDVPage*>(sheet.Page(1));
        ASSERT_NE(page, nullptr);
        t.Mark();
        ClickSheetTab(sheet, 1);
        ASSERT_TRUE(t.WaitCommands({210, 2}));
        EXPECT_EQ(AddressesSince(t, 2), std::vector<int>(2, 0));
        ASSERT_TRUE(t.WaitUntil([&] { return !Text(page, 1236).isEmpty() && Text(page, 1236) != "0"; }));
        const float pv = Text(page, 1237).toFloat();
        EXPECT_GE(pv, d.low);
        EXPECT_LE(pv, d.high);
        EXPECT_EQ(Text(page, 1255), d.unit);
        EXPECT_FLOAT_EQ(Text(page, 1238).toFloat(), d.sv);
        EXPECT_EQ(Text(page, 1242), d.svUnit);
        EXPECT_EQ(Text(page, 1243), QStringLiteral("(Not Used)"));
        EXPECT_NEAR(Text(page, 1235).toFloat(), d.Current(pv), 0.05f);
        EXPECT_NEAR(Text(page, 1236).toFloat(), d.Percent(pv), 0.3f);
        // Nothing to change here: the page keeps reading.
        t.Mark();
        EXPECT_TRUE(t.WaitCommands({210, 2}));
    });
}

// The rows of a multi-drop list: each device's PV (and SV where it has one) with its unit.
void ExpectRowsHoldTheDevices(JourneyTest& t, const QTableWidget* list, int pvColumn, int svColumn) {
    ASSERT_EQ(list->rowCount(), 6);
    for (int row = 0; row < list->rowCount(); ++row) {
        const int address = list->item(row, 0)->data(Qt::UserRole).toInt();
        SCOPED_TRACE(address);
        const DeviceView d = View(t, address);
        const QString pv = list->item(row, pvColumn)->text();
        EXPECT_GE(Leading(pv), d.low) << pv.toStdString();
        EXPECT_LE(Leading(pv), d.high) << pv.toStdString();
        EXPECT_TRUE(pv.endsWith(d.unit)) << pv.toStdString();
        if (!d.svUnit.isEmpty()) {
            EXPECT_EQ(list->item(row, svColumn)->text(), QString::number(d.sv, 'f', 4) + ' ' + d.svUnit);
        }
    }
}

// Data Trend of the loop: every ticked row but address 0 (which the trend unticks) polled in turn,
// one line on the chart each, PV and SV in the list; a new chart maximum and query time applied.
void TrendMultiWalk(JourneyTest& t) {
    OpenTrend<CDataGraphMulti>(t, [&](CCheckPropSheet& sheet, CDataGraphMulti& page) {
        EXPECT_FALSE(t.frame()->SelectedDevices().Contains(0));
        EXPECT_EQ(page.Chart()->SeriesCount(), 6);
        ASSERT_TRUE(t.WaitUntil([&] {
            const QTableWidgetItem* last = page.List()->item(5, CDataGraphMulti::kPV);
            return last && !last->text().isEmpty();
        }));
        ExpectRowsHoldTheDevices(t, page.List(), CDataGraphMulti::kPV, CDataGraphMulti::kSV);

        Retype(Control<QLineEdit>(&page, 1262), QStringLiteral("150"));
        Retype(Control<QLineEdit>(&page, 1264), QStringLiteral("3000"));
        Click(sheet.ApplyButton());
        EXPECT_EQ(page.Chart()->Upper(), 150.0f);
        EXPECT_EQ(Settings(t).GetText(trendkeys::kPVUpperRange), QStringLiteral("150"));
        EXPECT_EQ(Settings(t).GetInt(trendkeys::kQueryTime), 3000);
    });
    OpenTrend<CDataGraphMulti>(t, [&](CCheckPropSheet&, CDataGraphMulti& page) {
        EXPECT_EQ(Text(&page, 1262), QStringLiteral("150"));
        EXPECT_EQ(Text(&page, 1264), QStringLiteral("3000"));
        EXPECT_EQ(page.Chart()->Upper(), 150.0f);
    });
}

// Its "Dynamic Variable" page: the maker's devices with 210, the foreign one with 3; PV, SV, TV
// and FV of each in the list.
void TrendMultiDVWalk(JourneyTest& t) {
    OpenTrend<CDataGraphMulti>(t, [&](CCheckPropSheet& sheet, CDataGraphMulti&) {
        auto* page = qobject_cast<CDataDVMultiPage*>(sheet.Page(1));
        ASSERT_NE(page, nullptr);
        t.Mark();
        ClickSheetTab(sheet, 1);
        ASSERT_TRUE(t.WaitCommands({210, 210, 210, 210, 210, 3}));
        EXPECT_EQ(AddressesSince(t, 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        ASSERT_TRUE(t.WaitUntil([&] {
            const QTableWidgetItem* last = page->List()->item(5, CDataDVMultiPage::kPV);
            return last && !last->text().isEmpty();
        }));
        ExpectRowsHoldTheDevices(t, page->List(), CDataDVMultiPage::kPV, CDataDVMultiPage::kSV);
        for (int row = 0; row < 6; ++row) {
            const int address = page->List()->item(row, 0)->data(Qt::UserRole).toInt();
            EXPECT_EQ(page->List()->item(row, CDataDVMultiPage::kTag)->text(),
                      t.Device(address, [](sim::SimDevice& dev) { return dev.tag; }));
            EXPECT_EQ(page->List()->item(row, CDataDVMultiPage::kTV)->text(), QStringLiteral("(Not Used)"));
        }
        t.Mark();
        EXPECT_TRUE(t.WaitCommands({210, 210, 210, 210, 210, 3})) << "the next pass";
    });
}

// "Browse..." of Log File Setup: the user pastes the folder into the folder dialog. False when
// the setup dialog did not get it (the walk must not write logs anywhere else).
bool Browse(JourneyTest& t, CLogFileSetupDlg& dlg, const QString& folder) {
    t.InWindow<QFileDialog>([&] { Click(dlg.findChild<QPushButton*>(QStringLiteral("BrowseFolder"))); },
                            [&](QFileDialog& fd) {
                                auto* name = fd.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                ASSERT_NE(name, nullptr);
                                name->setFocus();
                                QGuiApplication::clipboard()->setText(folder);
                                QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                                QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
                                QTest::keyClick(name, Qt::Key_Return);
                            });
    EXPECT_EQ(QDir::fromNativeSeparators(dlg.FolderEdit()->text()), folder);
    return QDir::fromNativeSeparators(dlg.FolderEdit()->text()) == folder;
}

QString LogFolder(JourneyTest& t) {
    const QString folder = t.dir.filePath(QStringLiteral("logs"));
    QDir().mkpath(folder);
    return folder;
}

void InLogFileSetup(JourneyTest& t, const std::function<void(CLogFileSetupDlg&)>& inside) {
    t.InWindow<CLogFileSetupDlg>([&] { t.Press(kCtrlL); }, inside);
}

// Log File Setup (Ctrl+L): the settings as stored; another folder and auto-save period set up.
void LogFileSetupWalk(JourneyTest& t) {
    const QString folder = LogFolder(t);
    t.Mark();
    InLogFileSetup(t, [&](CLogFileSetupDlg& dlg) {
        EXPECT_FALSE(Control<QCheckBox>(&dlg, 1312)->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(&dlg, 1313)->isChecked());
        EXPECT_EQ(Text(&dlg, 1353), QStringLiteral("60"));
        EXPECT_EQ(QDir::fromNativeSeparators(dlg.FolderEdit()->text()), CTrendSettings::DefaultLogFolder());
        EXPECT_EQ(Text(&dlg, 1249), QStringLiteral("Log_PV_Single.txt"));
        EXPECT_FALSE(Control<QLineEdit>(&dlg, 1249)->isEnabled());
        if (!Browse(t, dlg, folder)) {
            Click(Control<QPushButton>(&dlg, 2));
            return;
        }
        Retype(Control<QLineEdit>(&dlg, 1353), QStringLiteral("5"));
        Click(Control<QPushButton>(&dlg, 1)); // "Setup" closes
    });
    EXPECT_EQ(Settings(t).LogFolder(), folder);
    EXPECT_EQ(Settings(t).AutoSaveMinutes(), 5);
    InLogFileSetup(t, [&](CLogFileSetupDlg& dlg) {
        EXPECT_EQ(QDir::fromNativeSeparators(dlg.FolderEdit()->text()), folder);
        EXPECT_EQ(Text(&dlg, 1353), QStringLiteral("5"));
        Click(Control<QPushButton>(&dlg, 2)); // "Exit"
    });
    EXPECT_TRUE(t.CommandsSince().empty()) << "nothing for the line";
}

// A log file as a table: the column header and the sample rows (those that begin with an address).
struct LogTable {
    QStringList header;
    std::vector<QStringList> rows;

    int Column(const QString& part) const {
        for (int i = 0; i < header.size(); ++i)
            if (header[i].contains(part))
                return i;
        ADD_FAILURE() << "no column " << part.toStdString() << " in " << header.join('|').toStdString();
        return 0;
    }
    QString Cell(const QStringList& row, const QString& column) const { return row.value(Column(column)); }
};

LogTable ReadLog(const QString& path) {
    LogTable table;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return table;
    for (QString line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\r'));
        QStringList cells = line.split(QLatin1Char('\t'));
        for (QString& c : cells)
            c = c.trimmed();
        if (table.header.isEmpty() && cells.value(0) == QStringLiteral("Polling"))
            table.header = cells;
        else if (!table.header.isEmpty() && cells.size() > 2 && cells[0].size() == 2 && cells[0].toInt() >= 0 &&
                 cells[0].at(0).isDigit())
            table.rows.push_back(cells);
    }
    return table;
}

// A measurement time that carries its date: written in this run, so today (or just before midnight).
bool WrittenToday(const QString& cell) {
    const QDateTime t = QDateTime::fromString(cell, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const qint64 age = t.secsTo(QDateTime::currentDateTime());
    return t.isValid() && age >= 0 && age < 600;
}

// The log files: Log File Setup points them at a folder; "Data Logging" on the trend of address 0
// writes PV lines, and follows the user to the Dynamic Variable page's own file.
void LogFilesWalk(JourneyTest& t) {
    const QString folder = LogFolder(t);
    InLogFileSetup(t, [&](CLogFileSetupDlg& dlg) {
        Click(Control<QPushButton>(&dlg, Browse(t, dlg, folder) ? 1 : 2)); // "Setup", or "Exit"
    });
    ASSERT_EQ(Settings(t).LogFolder(), folder);
    OnlyAddressZero(t);
    const DeviceView d = View(t, 0);
    QString pvFile, dvFile;
    auto rowsIn = [](const QString& path) { return ReadLog(path).rows.size(); };
    OpenTrend<CDataGraphSingle>(t, [&](CCheckPropSheet& sheet, CDataGraphSingle&) {
        ClickCaption(sheet.LoggingBox());
        ASSERT_TRUE(sheet.LoggingBox()->isChecked());
        pvFile = sheet.LoggingBox()->toolTip(); // the box tells where the file is
        EXPECT_EQ(QFileInfo(pvFile).absolutePath(), folder);
        EXPECT_TRUE(t.WaitUntil([&] { return rowsIn(pvFile) >= 2; })) << pvFile.toStdString();
        ClickSheetTab(sheet, 1);
        dvFile = sheet.LoggingBox()->toolTip();
        EXPECT_NE(dvFile, pvFile);
        EXPECT_TRUE(t.WaitUntil([&] { return rowsIn(dvFile) >= 2; })) << dvFile.toStdString();
        ClickCaption(sheet.LoggingBox()); // off: the file ends
        EXPECT_TRUE(sheet.LoggingBox()->toolTip().isEmpty());
    });
    const LogTable pv = ReadLog(pvFile);
    ASSERT_GE(pv.rows.size(), 2u);
    for (const QStringList& row : pv.rows) {
        SCOPED_TRACE(row.join('|').toStdString());
        EXPECT_EQ(row.size(), pv.header.size()) << "a field under every column, no more";
        EXPECT_TRUE(WrittenToday(pv.Cell(row, "Measurement Time")));
        EXPECT_EQ(row[0], QStringLiteral("00"));
        const float value = pv.Cell(row, "PV").toFloat();
        EXPECT_GE(value, d.low);
        EXPECT_LE(value, d.high);
        EXPECT_EQ(pv.Cell(row, "Unit"), d.unit);
        EXPECT_NEAR(Leading(pv.Cell(row, "mA")), d.Current(value), 0.05f);
        EXPECT_NEAR(Leading(pv.Cell(row, "Percent")), d.Percent(value), 0.3f);
    }
    const LogTable dv = ReadLog(dvFile);
    ASSERT_GE(dv.rows.size(), 2u);
    for (const QStringList& row : dv.rows) {
        SCOPED_TRACE(row.join('|').toStdString());
        EXPECT_EQ(row.size(), dv.header.size()) << "a field under every column, no more";
        EXPECT_TRUE(WrittenToday(dv.Cell(row, "Measurement Time")));
        EXPECT_EQ(row[0], QStringLiteral("00"));
        const float value = dv.Cell(row, "PV").toFloat();
        EXPECT_GE(value, d.low);
        EXPECT_LE(value, d.high);
        EXPECT_EQ(dv.Cell(row, "Unit"), d.unit);
        EXPECT_FLOAT_EQ(dv.Cell(row, "SV").toFloat(), d.sv);
        EXPECT_NEAR(Leading(dv.Cell(row, "mA")), d.Current(value), 0.05f);
    }
}

// The log files of the loop: the multi-drop PV file (five fields per transmitter) and the DV file,
// each row with a field under every column and each transmitter's values under its own address.
void LoopLogFilesWalk(JourneyTest& t) {
    const QString folder = LogFolder(t);
    InLogFileSetup(t, [&](CLogFileSetupDlg& dlg) {
        Click(Control<QPushButton>(&dlg, Browse(t, dlg, folder) ? 1 : 2)); // "Setup", or "Exit"
    });
    ASSERT_EQ(Settings(t).LogFolder(), folder);
    QString pvFile, dvFile;
    auto rowsIn = [](const QString& path) { return ReadLog(path).rows.size(); };
    OpenTrend<CDataGraphMulti>(t, [&](CCheckPropSheet& sheet, CDataGraphMulti&) {
        ClickCaption(sheet.LoggingBox());
        pvFile = sheet.LoggingBox()->toolTip();
        EXPECT_TRUE(t.WaitUntil([&] { return rowsIn(pvFile) >= 2; })) << pvFile.toStdString();
        ClickSheetTab(sheet, 1);
        dvFile = sheet.LoggingBox()->toolTip();
        EXPECT_TRUE(t.WaitUntil([&] { return rowsIn(dvFile) >= 12; })) << dvFile.toStdString();
        ClickCaption(sheet.LoggingBox());
    });
    for (const QString& file : {pvFile, dvFile}) {
        SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
        const LogTable log = ReadLog(file);
        ASSERT_FALSE(log.rows.empty());
        for (const QStringList& row : log.rows) {
            SCOPED_TRACE(row.join('|').toStdString());
            ASSERT_EQ(row.size(), log.header.size()) << "a field under every column, no more";
            EXPECT_TRUE(WrittenToday(log.Cell(row, "Measurement Time")));
            for (int i = 0; i + 2 < row.size(); ++i) {
                if (log.header[i] != QStringLiteral("Polling"))
                    continue;
                const int address = row[i].toInt();
                ASSERT_TRUE(address >= 1 && address <= 6) << row[i].toStdString();
                const DeviceView d = View(t, address);
                EXPECT_EQ(log.header[i + 1], QStringLiteral("PV"));
                EXPECT_GE(row[i + 1].toFloat(), d.low);
                EXPECT_LE(row[i + 1].toFloat(), d.high);
                EXPECT_EQ(row[i + 2], d.unit);
            }
        }
    }
}

} // namespace

std::vector<JourneyWindow> TrendWindows() {
    return {
        {"data trend of one device", -1, ProgramVariant::User, TrendSingleWalk},
        {"dynamic variables of one device", -1, ProgramVariant::User, TrendSingleDVWalk},
        {"data trend of the loop", -1, ProgramVariant::User, TrendMultiWalk},
        {"dynamic variables of the loop", -1, ProgramVariant::User, TrendMultiDVWalk},
        {"log file setup", -1, ProgramVariant::User, LogFileSetupWalk},
        {"log files", -1, ProgramVariant::User, LogFilesWalk},
        {"log files of the loop", -1, ProgramVariant::User, LoopLogFilesWalk},
    };
}

} // namespace testing_support
