/*
 * Checks the INI reader and writer byte for byte. Names match in any case and keep the spelling
 * they were first written with. Section names are stored as given, and a file written elsewhere
 * keeps its untouched lines when it is edited. Integers are read by a text-to-integer rule capped
 * at 9 characters, and bad names are refused. Two tests run the save helper INI_SAVE_CHILD as a
 * child process, one killing it during a save and one capping its file size, and check that the
 * old file stays whole. Bytes and Put read and write a file's raw contents.
 */
#include "platform/IniFile.h"
#include "common/FileBytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

using vmc::IniFile;

// The Setup dialog writes the section as "NextTIme"; the run reads "NextTime". Both find the
// same value, and writing under yet another spelling changes that value in place.
TEST(IniFile, NamesMatchWhateverTheirCaseAndKeepTheSpellingTheyWereWrittenWith) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvex_setup.ini"));
    IniFile ini;
    // A fresh object gets the section and key spelled as passed, and Save writes them with "\n"
    // line ends and no blanks around "=", as the expected bytes show.
    ASSERT_TRUE(ini.SetInt(QStringLiteral("NextTIme"), QStringLiteral("NextTIme"), 45));
    ASSERT_TRUE(ini.Save(path));
    EXPECT_EQ(Bytes(path), QByteArray("[NextTIme]\nNextTIme=45\n"));

    IniFile back;
    ASSERT_TRUE(back.Load(path));
    // The lookup spelling differs from the stored one, so a result of 45 rather than the default
    // 30 proves the match ignores case for both section and key.
    EXPECT_EQ(back.GetInt(QStringLiteral("NextTime"), QStringLiteral("NextTime"), 30), 45);
    EXPECT_EQ(back.GetInt(QStringLiteral("NEXTTIME"), QStringLiteral("nexttime"), 30), 45);
    // A third spelling updates the entry already there: the bytes keep "NextTIme" for both names
    // and only the value changes to 60.
    ASSERT_TRUE(back.SetInt(QStringLiteral("nexttime"), QStringLiteral("NextTime"), 60));
    EXPECT_EQ(back.ToBytes(), QByteArray("[NextTIme]\nNextTIme=60\n")) << "one section, one key, first spelling";
    EXPECT_EQ(back.Sections(), QStringList{QStringLiteral("NextTIme")});
}

// Section names with blanks, brackets and colons stand in the file as given, where the
// framework's settings class would escape them; reading them back needs no escaping either.
TEST(IniFile, SectionNamesAreWrittenVerbatim) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Korvex-20.ini"));
    IniFile ini;
    ASSERT_TRUE(ini.SetString(QStringLiteral("Polling Addr(20-Cnt) : 1"), QStringLiteral("Cnt0"), QStringLiteral("8123.500000")));
    ASSERT_TRUE(ini.SetString(QStringLiteral("Polling Addr(20-Temp) : 1"), QStringLiteral("Temp"), QStringLiteral("24.31")));
    // Cnt1 is written after the Temp section was added, yet the saved bytes place it right after
    // Cnt0, so a new key joins the end of its own section, not the end of the file.
    ASSERT_TRUE(ini.SetString(QStringLiteral("Polling Addr(20-Cnt) : 1"), QStringLiteral("Cnt1"), QStringLiteral("9000.000000")));
    ASSERT_TRUE(ini.Save(path));
    EXPECT_EQ(Bytes(path), QByteArray("[Polling Addr(20-Cnt) : 1]\nCnt0=8123.500000\nCnt1=9000.000000\n"
                                      "[Polling Addr(20-Temp) : 1]\nTemp=24.31\n"));
    // A file as another program wrote it: CRLF, blanks around names and values, comments.
    Put(path, "; written on the bench PC\r\n[ Polling Addr(20-Cnt) : 1 ]\r\n Cnt0 = 77 \r\n\r\n[Other]\r\nx=1\r\n");
    // The file Put wrote just above has a comment line, blanks inside the brackets and around "="
    // and "77", CRLF endings and a blank line.
    IniFile other;
    ASSERT_TRUE(other.Load(path));
    // The bracketed name and the key are trimmed before matching, and the value is trimmed to
    // "77".
    EXPECT_EQ(other.GetString(QStringLiteral("Polling Addr(20-Cnt) : 1"), QStringLiteral("Cnt0")), QStringLiteral("77"));
    ASSERT_TRUE(other.SetString(QStringLiteral("Polling Addr(20-Cnt) : 1"), QStringLiteral("Cnt5"), QStringLiteral("5")));
    // Cnt5 goes after the section's last key and before the blank line, and it takes the file's
    // CRLF ending.
    EXPECT_EQ(other.ToBytes(), QByteArray("; written on the bench PC\r\n[ Polling Addr(20-Cnt) : 1 ]\r\n Cnt0 = 77 \r\n"
                                          "Cnt5=5\r\n\r\n[Other]\r\nx=1\r\n"))
        << "untouched lines stay as they were, the new key joins its section";
}

// Values are read as text of at most 9 characters and converted by the C text-to-integer rule.
TEST(IniFile, NumbersAreReadByTheTextToIntegerRule) {
    // Each case is one key line and the integer GetInt must give for it. The default -1 shows up
    // in a failure only if the key was not found.
    struct Case {
        const char* line;
        int expected;
    } const cases[] = {
        {"v=30", 30},           {"v= 42abc", 42},     {"v=abc", 0},           {"v=", 0},
        {"v=-7", -7},           {"v=+5", 5},          {"v=1234567890", 123456789}, {"v=12.9", 12},
        {"v=\"15\"", 15},       {"v=0x1F", 0},        {"v=-", 0},             {"v=999999999", 999999999},
        {"v=-99999999", -99999999}, {"v=8123.500000", 8123},
    };
    // Worked cases: "1234567890" is cut to its first 9 characters, giving 123456789. "12.9" and
    // "8123.500000" stop at the point. "\"15\"" gives 15, so the quotes do not block the number.
    // "0x1F" gives 0 because conversion is decimal and stops at the x. A lone "-" gives 0.
    for (const Case& c : cases) {
        // Parse builds the object from bytes with no file involved.
        const IniFile ini = IniFile::Parse(QByteArray("[S]\n") + c.line + "\n");
        EXPECT_EQ(ini.GetInt(QStringLiteral("S"), QStringLiteral("v"), -1), c.expected) << c.line;
    }
    const IniFile ini = IniFile::Parse(QByteArray("[S]\nother=1\n"));
    EXPECT_EQ(ini.GetInt(QStringLiteral("S"), QStringLiteral("v"), 30), 30) << "a missing key gives the default";
    EXPECT_EQ(ini.GetInt(QStringLiteral("T"), QStringLiteral("v"), 17), 17) << "so does a missing section";
}

// The refused names are an empty section, a section containing "]", a key containing "=", a key
// opening with "[", and a section holding a line break. Any of them would change how the file
// reads back.
TEST(IniFile, RefusesNamesTheFileCannotHoldAndFlattensLineBreaks) {
    IniFile ini;
    EXPECT_FALSE(ini.SetString(QString(), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(ini.SetString(QStringLiteral("a]b"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(ini.SetString(QStringLiteral("s"), QStringLiteral("k=1"), QStringLiteral("v")));
    EXPECT_FALSE(ini.SetString(QStringLiteral("s"), QStringLiteral("[k"), QStringLiteral("v")));
    EXPECT_FALSE(ini.SetString(QStringLiteral("s\n[x]"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(ini.ToBytes(), QByteArray()) << "nothing was added";
    // Line breaks in a value are each turned into one blank, so the value cannot open a "[evil]"
    // section when the file is read again.
    ASSERT_TRUE(ini.SetString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("one\n[evil]\ntwo")));
    EXPECT_EQ(ini.Sections(), QStringList{QStringLiteral("s")});
    EXPECT_EQ(ini.GetString(QStringLiteral("s"), QStringLiteral("k")), QStringLiteral("one [evil] two"));
    // Removal matches names in any case too, and returns true when the entry existed.
    EXPECT_TRUE(ini.RemoveKey(QStringLiteral("S"), QStringLiteral("K")));
    EXPECT_FALSE(ini.Value(QStringLiteral("s"), QStringLiteral("k")));
    EXPECT_TRUE(ini.RemoveSection(QStringLiteral("S")));
    EXPECT_TRUE(ini.Sections().isEmpty());
}

// A save that is killed half-way (kill -9 of the writing process) leaves the old file whole;
// the new content appears only complete.
TEST(IniFile, ASaveKilledHalfWayLeavesTheOldFileWhole) {
    // The child saves 400000 keys, so the save takes long enough for a poll to catch it in
    // progress.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvex_setup.ini"));
    const QByteArray old = "[NextTIme]\nNextTIme=45\n[CONTROLLER]\nCONTROLLER=0\n";
    bool killedMidSave = false;
    // Up to 10 attempts, because the child may finish its save before the poll sees its temporary
    // file. The loop stops at the first attempt that kills it mid-save.
    for (int attempt = 0; attempt < 10 && !killedMidSave; ++attempt) {
        // Each attempt restores the old content and deletes temporary files left by an earlier
        // kill, so a stale non-empty file cannot pass for the current save.
        Put(path, old);
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral(".korvex_setup.ini.tmp-*")}, QDir::Hidden | QDir::Files))
            QFile::remove(dir.filePath(f));
        QProcess child;
        child.start(QStringLiteral(INI_SAVE_CHILD), {path, QStringLiteral("400000"), QStringLiteral("once")});
        ASSERT_TRUE(child.waitForStarted());
        // Wait until the new content is being written, then end the writer at once.
        QElapsedTimer waited;
        waited.start();
        bool writing = false;
        // Polls every 200 µs, for at most 60 s, for a non-empty hidden temporary file beside the
        // target. Data reaching that file marks the save as under way.
        while (!writing && child.state() == QProcess::Running && waited.elapsed() < 60000) {
            for (const QFileInfo& f : QDir(dir.path()).entryInfoList({QStringLiteral(".korvex_setup.ini.tmp-*")},
                                                                     QDir::Hidden | QDir::Files))
                writing = writing || f.size() > 0;
            if (!writing)
                QThread::usleep(200);
        }
        // SIGKILL ends the child at once, so no cleanup of its own can run.
        if (writing)
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished();
        const QByteArray now = Bytes(path);
        if (now == old) {
            // An unchanged file counts as a mid-save kill only if the child really crashed after
            // being seen writing.
            killedMidSave = writing && child.exitStatus() == QProcess::CrashExit;
        } else {
            // The writer finished first: then the file must be the whole new content.
            IniFile done = IniFile::Parse(now);
            // With 18 keys per section, the last key, 399999, falls in section 399999 / 18 = 22222
            // as Cnt 399999 % 18 = 3. Finding it proves the saved file is complete.
            EXPECT_EQ(done.GetString(QStringLiteral("Polling Addr(20-Cnt) : 22222"), QStringLiteral("Cnt3")),
                      QStringLiteral("new-399999"));
        }
    }
    EXPECT_TRUE(killedMidSave) << "no attempt ended the writer during its save";
    // After a successful kill the loop ends, so the last attempt left the file as the old bytes.
    EXPECT_EQ(Bytes(path), old);
}

// A disk that fills up during the save: the save says so, and the old file is whole.
TEST(IniFile, AFailedWriteIsReportedAndLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvex_setup.ini"));
    const QByteArray old = "[GPIB]\nGPIB=1\n";
    Put(path, old);
    QProcess child;
    // The last argument caps the child's file size at 4096 bytes, well below what 10000 keys need,
    // so a write fails partway.
    child.start(QStringLiteral(INI_SAVE_CHILD), {path, QStringLiteral("10000"), QStringLiteral("once"), QStringLiteral("4096")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // Exit code 3 is the helper's path for a failed Save, after it prints the error on stderr.
    EXPECT_EQ(child.exitCode(), 3) << "the save reported its failure";
    EXPECT_FALSE(child.readAllStandardError().isEmpty());
    EXPECT_EQ(Bytes(path), old);
    // Only the target remains, so the failed save removed its temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("korvex_setup.ini")})
        << "no temporary file is left";
}

TEST(IniFile, AMissingFileReadsEmptyAndAnUnreadableOneIsAnError) {
    QTemporaryDir dir;
    IniFile ini;
    // Load of a missing file succeeds and leaves the object empty.
    EXPECT_TRUE(ini.Load(dir.filePath(QStringLiteral("none.ini"))));
    EXPECT_TRUE(ini.Sections().isEmpty());
    QString error;
    // A directory path fails and fills the error text.
    EXPECT_FALSE(ini.Load(dir.path(), &error)) << "a folder is no file";
    EXPECT_FALSE(error.isEmpty());
    // Saving into a folder that does not exist fails.
    EXPECT_FALSE(ini.Save(dir.filePath(QStringLiteral("no/such/folder.ini")), &error));
}
