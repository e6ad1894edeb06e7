// The data log files, line by line, as the trend sheet writes them from live samples.
#include "TrendFixture.h"

#include "platform/TimeScale.h"

#include <QDir>
#include <QRegularExpression>
#include <iterator>
#include <map>

using namespace testing_support;

namespace {

// Title borders of the PV and DV files, including their leading tabs.
const QString kPVStars = QStringLiteral("\t\t\t\t***********************");
const QString kDVStars = QStringLiteral("\t\t\t\t\t\t****************************");

// Rule('=', 80) gives the 80-character equals line of the single-mode PV file.
QString Rule(QChar c, int n) { return QString(n, c); }

// The lines between the header's closing rule (the second line that is `rule`) and `end`.
QStringList Body(const QStringList& lines, const QString& rule, int end) {
    int ruleCount = 0, from = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i] == rule && ++ruleCount == 2) {
            from = i + 1;
            break;
        }
    return from < 0 ? QStringList() : lines.mid(from, end - from);
}

} // namespace

// Fixture for the log-file tests; WaitLines reads the file again on each try, so lines written
// while it is still open count.
class TrendLogTest : public TrendTest {
protected:
    // Until the file holds at least n lines.
    bool WaitLines(const QString& name, int n) {
        return SpinUntil([&] { return LogLines(name).size() >= n; });
    }
};

TEST_F(TrendLogTest, SingleModeFileHasTitleDevicesHeaderSampleLinesAndFooter) {
    AddSteady("KP510", 0, 0x00A101, 50.0f, "PT-101");
    Select({0});
    OpenSingleSheet();
    ClickLogging();
    ASSERT_TRUE(sheet->IsLogging());
    const QString name = QStringLiteral("Log_PV_Single.txt");
    // The sheet's log path is the fixture's path for the default single-mode name.
    EXPECT_EQ(sheet->Log().FilePath(), LogPath(name));

    // Lines reach the disk as they are written, while the file is still open.
    ASSERT_TRUE(WaitLines(name, 10));
    // With the clock frozen at `now`, every sample line of this device is the same, time included.
    const QString sample =
        QStringLiteral(" 00\t        50.0000\t(kPa)          \t12.0000\t     50.0000\t2024-05-17 10:00:00.000");
    EXPECT_EQ(LogLines(name)[8], sample);

    // The clock moves five minutes before logging stops, so the footer term reads 10:00:00 to
    // 10:05:00.
    now = now.addSecs(300);
    ClickLogging();
    EXPECT_FALSE(sheet->IsLogging());
    const QStringList lines = LogLines(name);
    // Eight header lines, at least two data lines and three footer lines.
    ASSERT_GE(lines.size(), 13);
    const QString equals = Rule('=', 80);
    const QStringList head = {kPVStars,
                              QStringLiteral("\t\t\t\t Korvex Trasmitter PV Trend"),
                              kPVStars,
                              QString(),
                              QStringLiteral("Polling Addr 00: Norvane Works  KP510  PT-101  "),
                              equals,
                              QStringLiteral("Polling\t          PV\t Unit\t         AO(mA)\t     Percent(%)\t"
                                             "       Measurement Time"),
                              equals};
    EXPECT_EQ(lines.mid(0, 8), head);
    const QStringList foot = {equals, QStringLiteral("Measurement Term: 2024/05/17 10:00:00 ~ 2024/05/17 10:05:00"),
                              equals};
    EXPECT_EQ(lines.mid(lines.size() - 3), foot);
    // mid(8, size − 11) is the data between the header and the footer.
    for (const QString& l : lines.mid(8, lines.size() - 11))
        EXPECT_EQ(l, sample);
    // The start time is stored in settings when logging starts.
    EXPECT_EQ(settings->GetText(trendkeys::kStartLogTime), QStringLiteral("2024/05/17 10:00:00"));
}

TEST_F(TrendLogTest, MultiDropFileHasOneLineOfFiveCellsPerDeviceForEachPass) {
    AddSteady("KT410", 1, 0x00B201, 85.0f, "TT-201");
    AddSteady("KP520", 2, 0x00A302, 400.0f, "PT-302");
    Select({1, 2});
    OpenMultiSheet();
    ClickLogging();
    const QString name = QStringLiteral("Log_PV_MultiDrop.txt");
    ASSERT_TRUE(WaitLines(name, 10));
    now = now.addSecs(60);
    ClickLogging();

    // Each device takes 72 characters of rule plus 9 more; two devices give 153, and three give
    // 225 as below.
    const QString equals = Rule('=', 72 * 2 + 9);
    const QString cells = QStringLiteral("Polling\t       PV\t  Unit\t           SV\t         Unit\t");
    const QStringList head = {kPVStars,
                              QStringLiteral("\t\t\t\t Korvex Trasmitter PV Trend"),
                              kPVStars,
                              QString(),
                              QStringLiteral("Polling Addr 01: Norvane Works  KT410  TT-201  "),
                              QStringLiteral("Polling Addr 02: Norvane Works  KP520  PT-302  "),
                              equals,
                              cells + cells + QStringLiteral("Measurement Time"),
                              equals};
    const QStringList lines = LogLines(name);
    ASSERT_GE(lines.size(), 13);
    EXPECT_EQ(lines.mid(0, 9), head);
    // One line per pass, with the devices in address order and five cells each.
    const QString pass = QStringLiteral("  01\t    85.0000\t (\u02DAC)      \t 84.9000\t (\u02DAC)      \t"
                                        "  02\t   400.0000\t (kPa)     \t 25.0000\t (\u02DAC)      \t2024-05-17 10:00:00.000");
    // mid(9, size − 12) skips the nine header lines and the three footer lines.
    const QStringList body = lines.mid(9, lines.size() - 12);
    ASSERT_FALSE(body.isEmpty());
    for (const QString& l : body)
        EXPECT_EQ(l, pass);
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Measurement Term: 2024/05/17 10:00:00 ~ 2024/05/17 10:01:00"));
}

TEST_F(TrendLogTest, PageSwitchClosesThePVFileWithADashRuleAndGroupsDVLinesByPass) {
    AddSteady("KT410", 1, 0x00B201, 85.0f, "TT-201");
    AddSteady("KP520", 2, 0x00A302, 400.0f, "PT-302");
    AddSteady("KP510", 3, 0x00A101, 50.0f, "PT-101");
    Select({1, 2, 3});
    OpenMultiSheet();
    ClickLogging();
    ASSERT_TRUE(WaitLines(QStringLiteral("Log_PV_MultiDrop.txt"), 11));
    ASSERT_TRUE(sheet->SetActivePage(1));
    // Leaving the PV page ends its file with a dash rule as wide as its equals rule, 72 × 3 + 9 =
    // 225, and logging moves over to page 1.
    EXPECT_EQ(LogLines(QStringLiteral("Log_PV_MultiDrop.txt")).last(), Rule('-', 72 * 3 + 9));
    EXPECT_EQ(sheet->Log().LogPage(), 1);

    const QString name = QStringLiteral("Log_DV.txt");
    // The DV header takes ten lines (title, blank line, three device lines and the column header
    // between two rules), and 8 more lines are two groups of four.
    ASSERT_TRUE(WaitLines(name, 10 + 8));
    ClickLogging();
    const QStringList lines = LogLines(name);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{kDVStars, QStringLiteral("\t\t\t\t\t\t Korvex Trasmitter DV Trend"), kDVStars}));
    EXPECT_EQ(lines[5], QStringLiteral("Polling Addr 02: Norvane Works  KP520  PT-302  "));
    EXPECT_EQ(lines[8], QStringLiteral("Polling\t            PV\tUnit           \t           SV\tUnit           \t"
                                       "           TV\tUnit           \t           FV\tUnit           \t"
                                       "Measurement Time"))
        << "multi-drop DV rows carry no loop current, so neither does their header";

    // The data lies between the second 169-wide equals rule and the three footer lines.
    const QStringList body = Body(lines, Rule('=', 169), lines.size() - 3);
    ASSERT_GE(body.size(), 8);
    const QString notUsed = QStringLiteral("         0.0000\t(Not Used)     \t");
    // A group is one line per device in address order, closed by a 145-dash rule.
    const QStringList group = {
        QStringLiteral(" 01\t        85.0000\t(\u02DAC)           \t        84.9000\t(\u02DAC)           \t") + notUsed +
            notUsed + QStringLiteral("2024-05-17 10:00:00.000"),
        QStringLiteral(" 02\t       400.0000\t(kPa)          \t        25.0000\t(\u02DAC)           \t") + notUsed +
            notUsed + QStringLiteral("2024-05-17 10:00:00.000"),
        QStringLiteral(" 03\t        50.0000\t(kPa)          \t        24.5000\t(\u02DAC)           \t") + notUsed +
            notUsed + QStringLiteral("2024-05-17 10:00:00.000"),
        Rule('-', 145)};
    // Only whole groups are checked, so a pass still being written at the stop is ignored.
    for (int i = 0; i + 4 <= body.size(); i += 4)
        EXPECT_EQ(body.mid(i, 4), group) << "group at " << i;
}

TEST_F(TrendLogTest, AutoSaveClosesAndReopensWithAnEqualsRuleAndNoNewHeader) {
    AddSteady("KP510", 0, 0x00A101, 50.0f, "PT-101");
    Select({0});
    settings->WriteInt(trendkeys::kAutoSave, 1);
    OpenSingleSheet();
    // One minute on a faster clock than the rest of the test, so the reopen comes within it.
    const double scale = vmc::TimeScale();
    // The interval is taken at the moment logging starts: one minute at scale 0.002 is 60000 ×
    // 0.002 = 120 ms; the scale is restored right after.
    vmc::SetTimeScale(0.002);
    ClickLogging();
    vmc::SetTimeScale(scale);
    EXPECT_EQ(sheet->AutoSaveIntervalMs(), 120);

    const QString name = QStringLiteral("Log_PV_Single.txt");
    const QString equals = Rule('=', 80);
    // The header holds two equals rules and each reopen adds one more, so four means at least two
    // reopens have happened.
    const auto rules = [&] { return LogLines(name).count(equals); };
    ASSERT_TRUE(SpinUntil([&] { return rules() >= 4; }));
    // An hour passes before the stop, so the footer term runs to 11:00:00.
    now = now.addSecs(3600);
    ClickLogging();

    const QStringList lines = LogLines(name);
    // A title block has two star lines, so two means no new title after a reopen.
    EXPECT_EQ(lines.count(kPVStars), 2) << "one title block";
    const int firstReopen = static_cast<int>(lines.indexOf(equals, 8));
    ASSERT_GE(firstReopen, 8);
    const QStringList after = lines.mid(firstReopen + 1);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const QString& l) { return l.startsWith(QStringLiteral(" 00\t")); }))
        << "data lines go on after the reopen";
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Measurement Term: 2024/05/17 10:00:00 ~ 2024/05/17 11:00:00"));
}

TEST_F(TrendLogTest, FileNamesFollowTheUserDefinedNamesAndStayInTheLogFolder) {
    AddSteady("KP510", 0, 0x00A101, 50.0f, "PT-101");
    Select({0});
    OpenSingleSheet();
    CTrendLog& log = sheet->Log();
    struct Case {
        int userDefined;
        const char* storedSingle; // null: never written
        int page;
        int pollingAddress;
        const char* expected;
    } cases[] = {
        {0, "Mine", 0, 0, "Log_PV_Single.txt"},
        {0, "Mine", 0, 3, "Log_PV_MultiDrop.txt"},
        {0, "Mine", 1, 3, "Log_DV.txt"},
        {1, "Mine", 0, 0, "Mine.txt"},
        {1, nullptr, 0, 0, "Log_PV_Single.txt.txt"},
        {1, nullptr, 0, 2, "Log_PV_MultiDrop.txt.txt"},
        {1, nullptr, 1, 0, "Log_DV.txt.txt"},
        {1, "../../elsewhere", 0, 0, "elsewhere.txt"},
        {1, "", 0, 0, "Log_PV_Single.txt"},        // emptied by hand: not a hidden ".txt"
        {1, "folder/", 0, 0, "Log_PV_Single.txt"},
        {1, ":colon", 0, 0, ":colon.txt"}, // a plain name, though Qt takes ":..." for a resource
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        settings->WriteInt(trendkeys::kUserDefinedFileName, c.userDefined);
        // The key is removed from the store itself, so a null name means never written, which
        // differs from a name written empty.
        host->Profile().Store().remove(QStringLiteral("LogFile/PV_Log_FileName_SingleMode"));
        if (c.storedSingle)
            settings->WriteText(trendkeys::kPVLogSingle, QString::fromLatin1(c.storedSingle));
        // For page 0 the polling address picks the default name: 0 gives the single-mode name, any
        // other address the multi-drop name.
        host->Comm().SetPollingAddress(c.pollingAddress);
        EXPECT_EQ(log.GetLogFileName(c.page), QString::fromLatin1(c.expected));
        // Whatever the name, a path that climbs up included, the file stays in the log folder.
        EXPECT_EQ(QFileInfo(log.LogFilePath(c.page)).absolutePath(), QDir(LogFolder()).absolutePath());
    }
}

TEST_F(TrendLogTest, UserDefinedNameIsTheFileThatGetsWritten) {
    AddSteady("KP510", 0, 0x00A101, 50.0f, "PT-101");
    Select({0});
    settings->WriteInt(trendkeys::kUserDefinedFileName, 1);
    settings->WriteText(trendkeys::kPVLogSingle, QStringLiteral("Line 3 PT-101"));
    OpenSingleSheet();
    ClickLogging();
    // The user-defined name with ".txt" added is the file that gets written, and the default file
    // is never created.
    ASSERT_TRUE(WaitLines(QStringLiteral("Line 3 PT-101.txt"), 9));
    EXPECT_FALSE(QFile::exists(LogPath(QStringLiteral("Log_PV_Single.txt"))));
}

TEST_F(TrendLogTest, AnExistingFileOfTheSameLayoutGetsDataLinesOnly) {
    AddSteady("KP510", 0, 0x00A101, 50.0f, "PT-101");
    Select({0});
    const QString name = QStringLiteral("Log_PV_Single.txt");
    // How far the file's end lies behind the start of its column header line ("\r\nPolling\t"),
    // given the header's offset; 0 leaves the file as the first run wrote it.
    constexpr qint64 kRead = 64 * 1024; // what the reader takes from the end at a time
    const struct {
        const char* what;
        qint64 behindHeader;
    } cases[] = {
        {"a short log", 0},
        {"a long log: the header lies several reads back", 5 * kRead},
        {"the header line begins across the seam of two reads", kRead + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(LogPath(name));
        // Each case starts again from 10:00 with no file, so the cases don't affect each other.
        now = QDateTime(QDate(2024, 5, 17), QTime(10, 0, 0));
        OpenSingleSheet();
        ClickLogging();
        ASSERT_TRUE(WaitLines(name, 10));
        ClickLogging();
        CloseSheet();
        if (c.behindHeader > 0) {
            QFile f(LogPath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const qint64 header = f.readAll().indexOf("\r\nPolling\t");
            f.close();
            ASSERT_GT(header, 0);
            ASSERT_TRUE(f.open(QIODevice::Append));
            const QByteArray row = (LogLines(name)[8] + QStringLiteral("\r\n")).toUtf8();
            const qint64 end = header + c.behindHeader;
            // Whole rows are written while a row plus the closing "\r\n" still fit, then spaces
            // pad the last line so the file ends exactly at `end`.
            while (f.size() + row.size() + 2 <= end)
                f.write(row);
            f.write(QByteArray(end - f.size() - 2, ' ') + "\r\n");
            f.close();
            ASSERT_EQ(QFileInfo(LogPath(name)).size(), end);
        }
        // The second run starts an hour later and must add only data lines after these.
        const int firstRun = static_cast<int>(LogLines(name).size());

        now = now.addSecs(3600);
        OpenSingleSheet();
        ClickLogging();
        ASSERT_TRUE(WaitLines(name, firstRun + 2));
        now = now.addSecs(60);
        ClickLogging();
        CloseSheet();
        const QStringList lines = LogLines(name);
        EXPECT_EQ(lines.count(kPVStars), 2) << "one title block";
        // The line right after the first run's content is data stamped 11:00, so no header was
        // repeated.
        EXPECT_TRUE(lines[firstRun].startsWith(QStringLiteral(" 00\t"))) << lines[firstRun].toStdString();
        EXPECT_TRUE(lines[firstRun].endsWith(QStringLiteral("\t2024-05-17 11:00:00.000")))
            << lines[firstRun].toStdString();
        // The term starts at the first run's start, because the start time stored in settings is
        // kept for a file of the same layout.
        EXPECT_EQ(lines[lines.size() - 2],
                  QStringLiteral("Measurement Term: 2024/05/17 10:00:00 ~ 2024/05/17 11:01:00"));
        EXPECT_EQ(settings->GetText(trendkeys::kStartLogTime), QStringLiteral("2024/05/17 10:00:00"));
    }
}

TEST_F(TrendLogTest, AFileWhoseLastHeaderDoesNotFitGetsAHeaderBlockFirst) {
    AddSteady("KP510", 0, 0x00A101, 50.0f, "PT-101");
    Select({0});
    QDir().mkpath(LogFolder());
    const QString name = QStringLiteral("Log_PV_Single.txt");
    const QStringList earlier = {
        // A file of no known layout, and one whose header has no room for a date.
        QStringLiteral("earlier run"),
        QStringLiteral("Polling Addr 00: Norvane Works  KP510  PT-101  \r\n") + QString(80, QLatin1Char('=')) +
            QStringLiteral("\r\nPolling\t          PV\t Unit\t         AO(mA)\t     Percent(%)\tMeasurement Time\r\n") +
            QString(80, QLatin1Char('=')) +
            QStringLiteral("\r\n 00\t        50.0000\t(kPa)          \t12.0000\t     50.0000\t       09:00:00"),
    };
    for (const QString& before : earlier) {
        SCOPED_TRACE(before.left(11).toStdString());
        {
            QFile f(LogPath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write((before + QStringLiteral("\r\n")).toUtf8());
        }
        // Lines in `before`: one plus its CRLFs, so 1 for the plain text and 5 for the old-layout
        // file.
        const int kept = static_cast<int>(before.count(QStringLiteral("\r\n")) + 1);
        settings->WriteText(trendkeys::kStartLogTime, QStringLiteral("2024/05/16 08:00:00"));
        OpenSingleSheet();
        ClickLogging();
        // The new block takes eight header lines before its first data line.
        ASSERT_TRUE(WaitLines(name, kept + 9));
        ClickLogging();
        CloseSheet();
        const QStringList lines = LogLines(name);
        EXPECT_EQ(lines.mid(0, kept).join(QStringLiteral("\r\n")), before) << "what was there stays";
        // The new block starts right after the kept lines: stars at kept, column header at kept +
        // 6 and the first data line at kept + 8.
        EXPECT_EQ(lines[kept], kPVStars);
        EXPECT_EQ(lines[kept + 6], QStringLiteral("Polling\t          PV\t Unit\t         AO(mA)\t     Percent(%)\t"
                                                  "       Measurement Time"));
        EXPECT_TRUE(lines[kept + 8].startsWith(QStringLiteral(" 00\t"))) << lines[kept + 8].toStdString();
        // The clock never moves, and the 2024/05/16 start left in settings is not used for a new
        // block.
        EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Measurement Term: 2024/05/17 10:00:00 ~ 2024/05/17 10:00:00"))
            << "the new block's term starts with it";
    }
}

// With always-on logging, opening the sheet starts logging and closing it ends the file with an
// 80-dash rule and no term footer.
TEST_F(TrendLogTest, AlwaysOnLoggingStartsWithTheSheetAndEndsWithADashRule) {
    AddSteady("KP510", 0, 0x00A101, 50.0f, "PT-101");
    Select({0});
    settings->WriteInt(trendkeys::kAlwaysFileLogging, 1);
    OpenSingleSheet();
    EXPECT_TRUE(sheet->LoggingBox()->isChecked());
    EXPECT_TRUE(sheet->IsLogging());
    ASSERT_TRUE(WaitLines(QStringLiteral("Log_PV_Single.txt"), 10));
    CloseSheet();
    const QStringList lines = LogLines(QStringLiteral("Log_PV_Single.txt"));
    EXPECT_EQ(lines.last(), Rule('-', 80));
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Measurement Term")));
}

TEST_F(TrendLogTest, AFileThatCannotBeCreatedLeavesLoggingOffAndTheBoxChecked) {
    AddSteady("KP510", 0, 0x00A101, 50.0f, "PT-101");
    Select({0});
    {
        // A file at the folder's path stops the folder from being made; the scope closes it before
        // the sheet opens.
        QFile blocker(LogFolder()); // a file where the folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    OpenSingleSheet();
    Boxes().Clear();
    ClickLogging();
    EXPECT_EQ(Boxes().Texts(), (std::vector<QString>{QStringLiteral("File Create Failed")}));
    EXPECT_EQ(Boxes().Boxes().front().caption, QStringLiteral("VMC70"));
    // The box stays checked although nothing is being written.
    EXPECT_TRUE(sheet->LoggingBox()->isChecked());
    EXPECT_FALSE(sheet->IsLogging());
    // Polling goes on regardless.
    line->ClearWrites();
    EXPECT_TRUE(WaitPolled(2));
}

namespace {

// One header block of a log file and the data rows under it, each split at its tabs.
struct LogBlock {
    QStringList devices; // "Polling Addr ..." lines
    QStringList header;
    std::vector<QStringList> rows;
};

// True only for a non-empty line made of one repeated '=' or '-'.
bool IsRule(const QString& l) {
    return !l.isEmpty() && (l == QString(l.size(), QLatin1Char('=')) || l == QString(l.size(), QLatin1Char('-')));
}

// Device lines collect until the next "Polling\t" header, which opens a block and takes them;
// tab-split lines that don't start with a tab become rows of the last block; blank lines, rules,
// tab-led titles and term footers are skipped; any other line fails the test.
std::vector<LogBlock> Blocks(const QStringList& lines) {
    std::vector<LogBlock> blocks;
    QStringList devices;
    for (const QString& l : lines) {
        if (l.startsWith(QStringLiteral("Polling Addr ")))
            devices << l;
        else if (l.startsWith(QStringLiteral("Polling\t"))) {
            blocks.push_back({devices, l.split(QLatin1Char('\t')), {}});
            devices.clear();
        } else if (!blocks.empty() && l.contains(QLatin1Char('\t')) && !l.startsWith(QLatin1Char('\t')))
            blocks.back().rows.push_back(l.split(QLatin1Char('\t')));
        else if (!l.isEmpty() && !IsRule(l) && !l.startsWith(QLatin1Char('\t')) &&
                 !l.startsWith(QStringLiteral("Measurement Term: ")))
            ADD_FAILURE() << "a line of no known kind: " << l.toStdString();
    }
    return blocks;
}

} // namespace

// Every log kind, written by its real page over two runs of different layouts and a third like the
// second: each row has the fields of the header above it and holds what the device answered, and
// the second layout starts its own header block.
TEST_F(TrendLogTest, EveryRowHasTheFieldsOfItsHeaderAndANewLayoutStartsItsOwnHeader) {
    AddSteady("KP510", 0, 0x00A101, 50.0f, "PT-101");
    AddSteady("KT410", 1, 0x00B201, 85.0f, "TT-201");
    AddSteady("KP520", 2, 0x00A302, 400.0f, "PT-302");
    AddSteady("KP510", 3, 0x00A103, 30.0f, "PT-103");
    // The PV and unit each address's device answers with, as a row must show them.
    const std::map<int, std::pair<QString, QString>> sent = {{0, {"50.0000", "(kPa)"}},
                                                             {1, {"85.0000", "(\u02DAC)"}},
                                                             {2, {"400.0000", "(kPa)"}},
                                                             {3, {"30.0000", "(kPa)"}}};
    struct Run {
        bool multiDrop;
        std::vector<int> devices;
        const char* retag; // a new tag for the device at address 0 before the run, or null
        // Tab-split fields: 6 for single-mode PV, 1 + 5 per device for multi-drop PV (11 for two,
        // 16 for three), 11 for single-mode DV and 10 for multi-drop DV, which carries no current.
        int fields;        // of the header and of every row
    };
    struct Case {
        const char* file;
        int page;
        Run first, second;
    } cases[] = {
        {"Log_PV_Single.txt", 0, {false, {0}, nullptr, 6}, {false, {0}, "PT-101B", 6}},
        {"Log_PV_MultiDrop.txt", 0, {true, {1, 2}, nullptr, 11}, {true, {1, 2, 3}, nullptr, 16}},
        {"Log_DV.txt", 1, {false, {0}, nullptr, 11}, {true, {1, 2}, nullptr, 10}},
        {"Log_DV.txt", 1, {true, {1, 3}, nullptr, 10}, {false, {0}, nullptr, 11}},
    };
    // Connecting and identifying every address first means each run can select any of them without
    // a search.
    ConnectTo(0);
    for (int a : {1, 2, 3})
        Identify(a);
    // The transmitter at address 0 under another tag, read again as a search would.
    const auto Retag = [&](const char* tag) {
        loop.With([&](sim::SimLoop& l) {
            l.AtAddress(0)->tag = QLatin1String(tag);
            return 0;
        });
        Identify(0);
    };

    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.file);
        SCOPED_TRACE(testing::Message() << c.file << " after " << c.first.devices.size() << " device(s)");
        QFile::remove(LogPath(name));
        const QDateTime start = now;
        // The third run repeats the second, so it must append to the second block instead of
        // starting a third.
        const Run runs[] = {c.first, c.second, c.second};
        for (std::size_t r = 0; r < std::size(runs); ++r) {
            const Run& run = runs[r];
            // Each run is a day later, so a row's time tells which run wrote it.
            now = start.addDays(static_cast<qint64>(r));
            if (run.retag)
                Retag(run.retag);
            host->SelectedDevices().RemoveAll();
            for (int a : run.devices)
                host->SelectedDevices().AddSorted(a);
            host->Comm().SetPollingAddress(run.devices.front());
            if (run.multiDrop)
                OpenMultiSheet();
            else
                OpenSingleSheet();
            ASSERT_TRUE(sheet->SetActivePage(c.page));
            ClickLogging();
            const auto rowsNow = [&] {
                const auto blocks = Blocks(LogLines(name));
                return blocks.empty() ? std::size_t{0} : blocks.back().rows.size();
            };
            // The third run's rows land in the existing last block, so its wait counts on top of
            // the rows already there.
            const std::size_t before = r == 2 ? rowsNow() : 0;
            // Two passes of rows per selected device.
            ASSERT_TRUE(SpinUntil([&] { return rowsNow() >= before + 2 * run.devices.size(); }));
            ClickLogging();
            CloseSheet();
        }
        // The old tag is put back, so the next case sees the device as it was first identified.
        if (c.second.retag)
            Retag("PT-101");

        const std::vector<LogBlock> blocks = Blocks(LogLines(name));
        ASSERT_EQ(blocks.size(), 2u) << "a header for each layout, none for a run like the one before";
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const LogBlock& block = blocks[b];
            const Run& run = b == 0 ? c.first : c.second;
            SCOPED_TRACE(testing::Message() << "block " << b);
            EXPECT_EQ(block.header.size(), run.fields) << block.header.join('|').toStdString();
            ASSERT_EQ(block.devices.size(), static_cast<qsizetype>(run.devices.size()));
            for (std::size_t d = 0; d < run.devices.size(); ++d)
                EXPECT_TRUE(block.devices[static_cast<qsizetype>(d)].startsWith(
                    QStringLiteral("Polling Addr %1: ").arg(run.devices[d], 2, 10, QLatin1Char('0'))));
            ASSERT_FALSE(block.rows.empty());
            // Block 0 holds only the first run's rows; block 1 holds those of days 1 and 2.
            const QStringList days = b == 0 ? QStringList{start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))}
                                            : QStringList{start.addDays(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                                          start.addDays(2).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))};
            for (const QStringList& row : block.rows) {
                ASSERT_EQ(row.size(), block.header.size()) << row.join('|').toStdString();
                for (qsizetype f = 0; f < row.size(); ++f) {
                    // Cells are checked by the trimmed name of their header column, so one loop
                    // serves every layout.
                    const QString column = block.header[f].trimmed();
                    const QString cell = row[f].trimmed();
                    if (column == QLatin1String("Measurement Time"))
                        EXPECT_TRUE(days.contains(cell)) << cell.toStdString();
                    else if (column == QLatin1String("Current(mA)"))
                        EXPECT_EQ(cell, QStringLiteral("12.0000 (mA)"));
                    else if (column == QLatin1String("AO(mA)"))
                        EXPECT_EQ(cell, QStringLiteral("12.0000"));
                    else if (column == QLatin1String("Polling")) {
                        // PV and its unit follow each device's address.
                        const int address = cell.toInt();
                        ASSERT_TRUE(sent.count(address)) << cell.toStdString();
                        EXPECT_EQ(block.header[f + 1].trimmed(), QStringLiteral("PV"));
                        EXPECT_EQ(row[f + 1].trimmed(), sent.at(address).first);
                        EXPECT_EQ(row[f + 2].trimmed(), sent.at(address).second);
                    }
                }
            }
        }
        // The clock goes back to the case's start, so each case begins on the same day.
        now = start;
    }
}
