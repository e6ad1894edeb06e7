/*
 * These tests check the bench settings layer against real files in temporary folders. CBenchSetup
 * reads and writes the INI-style setup file inside a CBenchFolder, and CRunDataFile keeps each
 * stage's polled counts and temperatures. CBenchFolder decides which folder is used and finds
 * files in it whatever the case of their names. The form helpers open a workbook from the folder
 * or from the program's built-in copy, and save it back into the folder. The reads, writes,
 * missing values and failures are all checked against the bytes on disk.
 */
#include "bench/settings/BenchForms.h"
#include "common/FileBytes.h"
#include "bench/settings/BenchSetup.h"
#include "bench/settings/RunDataFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each key has two defaults, one for the run and one for the dialog. They differ only for the two
// end keys, which are 30 for the run and 17 for the dialog.
TEST(BenchSetup, WithoutAFileEverySettingHasItsDefault) {
    QTemporaryDir dir;
    const CBenchSetup setup{CBenchFolder(dir.path())};
    using namespace bench_setup;
    // One key, with what Get and GetForDialog must return when no file exists.
    struct Case {
        CBenchKey key;
        int run;
        int dialog;
    } const cases[] = {
        {kNextTime, 30, 30},     {kChamberTime, 60, 60},   {kEnd20, 30, 17},          {kEnd50, 30, 17},
        {kVentPoint, 8, 8},      {kRestartRow20, 0, 0},    {kRestartRow50, 0, 0},     {kRestart20, 1, 1},
        {kRestart50, 1, 1},      {kChamber, 1, 1},         {kChamberNumber, 1, 1},    {kGpib, 1, 1},
        {kAutoSetup, 1, 1},      {kLog, 1, 1},             {kStart, 1, 1},            {kPlcUse, 1, 1},
        {kPlcLow, 0, 0},         {kPlcHigh, 0, 0},         {kPressureStable, 1, 1},   {kFrameUse, 1, 1},
        {kController, 1, 1},     {kFullPressure, 16, 16},  {kReservation, 0, 0},      {kReservationHour, 1, 1},
        {kReservationMinute, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setup.Get(c.key), c.run) << c.key.section << "/" << c.key.name;
        EXPECT_EQ(setup.GetForDialog(c.key), c.dialog) << c.key.section << "/" << c.key.name;
    }
    // With no [Index] entries, every row up to kStepKeys maps to the step with its own number.
    for (int row = 0; row < kStepKeys; ++row)
        EXPECT_EQ(setup.StepOfRow(row), row);
    EXPECT_FALSE(QFile::exists(setup.FilePath())) << "reading creates no file";
}

// What the Setup dialog writes, the run reads at once, under either spelling of the section,
// and a file written by the bench PC of old is read as it stands.
TEST(BenchSetup, WritesReachTheFileAtOnceAndOldFilesAreReadAsTheyStand) {
    QTemporaryDir dir;
    // The "bench" subfolder does not exist yet, so the first write has to create it.
    const CBenchFolder folder(dir.filePath(QStringLiteral("bench")));
    CBenchSetup setup(folder);
    // The section and key are passed separately, and the file keeps the section spelled as given.
    // Get still finds it through kNextTime, so the section lookup ignores case.
    ASSERT_TRUE(setup.SetInt(QStringLiteral("NextTIme"), QStringLiteral("NextTime"), 45)) << "the folder is made";
    EXPECT_EQ(setup.Get(bench_setup::kNextTime), 45);
    ASSERT_TRUE(setup.Set(bench_setup::kController, bench_setup::kControllerDhi));
    ASSERT_TRUE(setup.SetStepOfRow(3, 18));
    // A new CBenchSetup reads the folder from scratch, so these values come from the file and show
    // that each write was stored without any separate save step.
    EXPECT_EQ(CBenchSetup(folder).Get(bench_setup::kController), 0);
    EXPECT_EQ(CBenchSetup(folder).StepOfRow(3), 18);
    // Sections appear in the order they were first written, with LF line endings and no spaces
    // around '='. The step of row 3 is stored under [Index] with the row number as its key.
    EXPECT_EQ(Bytes(folder.FilePath(QStringLiteral("korvex_setup.ini"))),
              QByteArray("[NextTIme]\nNextTime=45\n[CONTROLLER]\nCONTROLLER=0\n[Index]\n3=18\n"));

    // The same object reads the replaced file right away, so Get reads the disk on each call. CRLF
    // line endings, upper-case sections, lower-case keys and the padding in " 3 " are all
    // accepted.
    Put(setup.FilePath(), "[NEXTTIME]\r\nnexttime=120\r\n[End]\r\n20_End=12\r\n50_End=abc\r\n[PLC_LOW]\r\nPLC_LOW= 3 \r\n");
    EXPECT_EQ(setup.Get(bench_setup::kNextTime), 120);
    EXPECT_EQ(setup.Get(bench_setup::kEnd20), 12);
    EXPECT_EQ(setup.Get(bench_setup::kEnd50), 0) << "a value that is no number reads as 0";
    EXPECT_EQ(setup.Get(bench_setup::kPlcLow), 3);
    EXPECT_EQ(setup.Get(bench_setup::kPlcHigh), 0);
}

TEST(BenchSetup, AFileThatCannotBeReadIsNotReplaced) {
    QTemporaryDir dir;
    const CBenchFolder folder(dir.path());
    // A directory with the file's name makes the file unreadable, and the write must not delete or
    // overwrite it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("korvex_setup.ini"))) << "a folder in the file's place";
    CBenchSetup setup(folder);
    QString error;
    // The failed Set returns false and fills in the error text, and Get still gives the default of
    // 1.
    EXPECT_FALSE(setup.Set(bench_setup::kGpib, 0, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(setup.Get(bench_setup::kGpib), 1);
}

// Section names follow "Polling Addr(<stage>-<kind>) : <address>". Counts are written with six
// decimals, so 8123.5 becomes "8123.500000", and temperatures with two, so 24.306 becomes "24.31".
TEST(RunDataFile, SectionsNameTheStageKindAndAddressAndNumbersAreWrittenInTheCLocale) {
    QTemporaryDir dir;
    const CBenchFolder folder(dir.path());
    CRunDataFile c20(folder, CRunDataFile::Stage::C20);
    CRunDataFile c50(folder, CRunDataFile::Stage::C50);
    EXPECT_EQ(c20.SectionName(QStringLiteral("Cnt"), 1), QStringLiteral("Polling Addr(20-Cnt) : 1"));
    EXPECT_EQ(c50.SectionName(QStringLiteral("Temp"), 12), QStringLiteral("Polling Addr(50-Temp) : 12"));
    // A value missing from the file reads back as the text "00", not as an empty string.
    EXPECT_EQ(c20.Count(1, 0), QStringLiteral("00")) << "a missing value";
    EXPECT_EQ(c20.Temp(1), QStringLiteral("00"));
    ASSERT_TRUE(c20.SetCount(1, 0, 8123.5));
    ASSERT_TRUE(c20.SetCount(1, 17, -12.25));
    ASSERT_TRUE(c20.SetTemp(1, 24.306));
    ASSERT_TRUE(c50.SetCountInt(1, 4, -321));
    // The C20 file holds only C20 sections, so the C50 write went to a file of its own.
    EXPECT_EQ(Bytes(dir.filePath(QStringLiteral("Korvex-20.ini"))),
              QByteArray("[Polling Addr(20-Cnt) : 1]\nCnt0=8123.500000\nCnt17=-12.250000\n"
                         "[Polling Addr(20-Temp) : 1]\nTemp=24.31\n"));
    EXPECT_EQ(c50.Count(1, 4), QStringLiteral("-321"));
    EXPECT_EQ(c20.Count(1, 0), QStringLiteral("8123.500000"));
    EXPECT_EQ(c20.Count(2, 0), QStringLiteral("00")) << "another transmitter's section";
}

// "Buffer Clear" deletes the run data files; a file copied in under another case is the same
// file, not a second one.
TEST(RunDataFile, ClearDeletesTheFileUnderWhateverCaseItHas) {
    QTemporaryDir dir;
    const CBenchFolder folder(dir.path());
    CRunDataFile c20(folder, CRunDataFile::Stage::C20);
    // Clear returns false when there is no file to delete.
    EXPECT_FALSE(c20.Clear()) << "nothing to delete";
    Put(dir.filePath(QStringLiteral("korvex-20.ini")), "[Polling Addr(20-Cnt) : 3]\nCnt2=77\n");
    EXPECT_EQ(c20.Count(3, 2), QStringLiteral("77"));
    // The write goes into the lower-case file already there, and no second file is created beside
    // it.
    ASSERT_TRUE(c20.SetCount(3, 5, 1));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("korvex-20.ini")});
    EXPECT_TRUE(c20.Clear());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(BenchFolder, TheOptionWinsThenAnAbsoluteSettingThenTheDefault) {
    // When no option or usable setting is given, an absolute path ending in "/bench" is used.
    const QString fallback = CBenchFolder::DefaultPath();
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("/bench")));
    EXPECT_TRUE(QDir::isAbsolutePath(fallback));
    struct Case {
        const char* option;
        const char* setting;
        QString expected;
    } const cases[] = {
        {"/srv/line1/bench", "/home/kim/bench", QStringLiteral("/srv/line1/bench")},
        {"", "/home/kim/bench/", QStringLiteral("/home/kim/bench")},
        {"  ", " /home/kim/bench ", QStringLiteral("/home/kim/bench")},
        {"", "relative/bench", fallback},
        {"", "", fallback},
        {"here", "/home/kim/bench", QDir::current().absoluteFilePath(QStringLiteral("here"))},
    };
    // A non-blank option wins even when it is relative, and it is resolved against the current
    // directory. Blanks are trimmed and a trailing slash is dropped. A relative or empty setting
    // falls back to the default.
    for (const Case& c : cases)
        EXPECT_EQ(CBenchFolder::Resolve(QString::fromUtf8(c.option), QString::fromUtf8(c.setting)), c.expected)
            << "option \"" << c.option << "\", setting \"" << c.setting << "\"";
}

TEST(BenchFolder, FilesAreFoundUnderOneNameWhateverTheirCase) {
    QTemporaryDir dir;
    const CBenchFolder folder(dir.path());
    // With no file present, FilePath returns the name exactly as it was asked for.
    EXPECT_EQ(folder.FilePath(QStringLiteral("korvex_setup.ini")), dir.filePath(QStringLiteral("korvex_setup.ini")));
    Put(dir.filePath(QStringLiteral("KORVEX_SETUP.INI")), "[GPIB]\nGPIB=0\n");
    // Once a file exists under another case, FilePath returns that file's real name.
    EXPECT_EQ(folder.FilePath(QStringLiteral("korvex_setup.ini")), dir.filePath(QStringLiteral("KORVEX_SETUP.INI")));
    EXPECT_EQ(CBenchSetup(folder).Get(bench_setup::kGpib), 0);
    // A device file is named by its number with ".dat" appended.
    EXPECT_EQ(bench_files::DeviceFile(1234567), QStringLiteral("1234567.dat"));
    const CBenchFolder fresh(dir.filePath(QStringLiteral("a/b")));
    // Ensure creates the nested folders a/b in one call.
    EXPECT_TRUE(fresh.Ensure());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a/b"))).isDir());
    Put(dir.filePath(QStringLiteral("file")), "x");
    QString error;
    // Ensure fails and sets the error text when part of the path is a regular file.
    EXPECT_FALSE(CBenchFolder(dir.filePath(QStringLiteral("file/sub"))).Ensure(&error));
    EXPECT_FALSE(error.isEmpty());
}

// The program's own forms serve until the bench folder holds one of the same name.
TEST(BenchForms, TheFolderFormTakesThePlaceOfTheBuiltInOneAndSavesStayInTheFolder) {
    QTemporaryDir dir;
    const CBenchFolder folder(dir.filePath(QStringLiteral("bench")));
    QString error;
    // The folder does not exist, so this opens the built-in form, which has 32 sheets.
    auto builtIn = OpenBenchForm(folder, QString::fromLatin1(bench_files::kTestReportForm), &error);
    ASSERT_TRUE(builtIn) << error.toStdString();
    EXPECT_EQ(builtIn->SheetCount(), 32);
    ASSERT_TRUE(builtIn->SetValue(1, QStringLiteral("A3"), QStringLiteral("Line 2 report")));
    // The directory parts and the ".xls" ending are dropped, so the workbook is saved in the
    // folder as TestReport.xlsx.
    const QString saved = SaveBenchWorkbook(*builtIn, folder, QStringLiteral("../elsewhere/TestReport.xls"), &error);
    EXPECT_EQ(saved, folder.FilePath(QStringLiteral("TestReport.xlsx"))) << error.toStdString();

    // That workbook, copied in as the line's own form.
    ASSERT_TRUE(QFile::copy(saved, folder.FilePath(QStringLiteral("test_report.XLSX"))));
    // The folder now holds the copy, and opening the same form name returns it, as the cell text
    // written earlier shows.
    auto own = OpenBenchForm(folder, QString::fromLatin1(bench_files::kTestReportForm), &error);
    ASSERT_TRUE(own) << error.toStdString();
    EXPECT_EQ(own->GetValue(1, QStringLiteral("A3")).text, QStringLiteral("Line 2 report"));
    // TestReport.xlsx already exists, so the save picks the name "-2" instead of overwriting.
    EXPECT_EQ(SaveBenchWorkbook(*own, folder, QStringLiteral("TestReport"), &error),
              folder.FilePath(QStringLiteral("TestReport-2.xlsx")));
    // A name that is only ".." is refused, and an empty path is returned.
    EXPECT_EQ(SaveBenchWorkbook(*own, folder, QStringLiteral(".."), &error), QString());
    EXPECT_FALSE(OpenBenchForm(folder, QStringLiteral("Missing.xlsx"), &error));
    // The other built-in forms open from the program's own copies as well.
    for (const char* form : {bench_files::kDataLogForm, bench_files::kAccuracyForm, bench_files::kPlcLogForm})
        EXPECT_TRUE(OpenBenchForm(folder, QString::fromLatin1(form), &error)) << form;
}
