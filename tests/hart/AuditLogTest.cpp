// The audit log of writes: what each line holds, which value counts as the old one, refusals and
// lost answers, and a file that only grows, line by line, across runs.
#include "common/SimFixture.h"
#include "hart/AuditLog.h"

#include <QFile>
#include <QTemporaryDir>

using namespace testing_support;

// Lets gtest print a QString as its text in quotes when a comparison of two strings fails.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

hart::Bytes FloatBytes(float v) {
    hart::Bytes b;
    hart::AppendFloat(b, v);
    return b;
}

// Reads the whole file as UTF-8 and drops empty pieces, so a closing newline adds no line; a file
// not yet created reads as no lines, which is how the first step starts from zero.
QStringList Lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class AuditLogTest : public LinkOnSimTest {
protected:
    // The base set-up comes first, since the log attaches to its comm(); the log is made and
    // attached before Connect, so it is listening from the first transaction on.
    void SetUp() override {
        LinkOnSimTest::SetUp();
        path = dir.filePath(QStringLiteral("data/audit-log.tsv"));
        audit = std::make_unique<hart::AuditLog>(path);
        // A fixed clock makes the first field of every line, and the date a tag write carries,
        // known in advance.
        audit->SetClock([] { return QDateTime(QDate(2026, 12, 11), QTime(9, 30, 0, 250)); });
        audit->Attach(comm());
        // One device at polling address 0; its id 0xA101 is what ends the device field each line
        // is checked for.
        sim::SimDevice& d = loop.AddDevice(QStringLiteral("KP510"), 0, 0xA101);
        d.tag = QStringLiteral("PT-101");
        // The device starts with tag PT-101 and damping 0.5, yet the first damping write logs its
        // old value as (not read), because the log only knows values it has seen read or written.
        d.damping = 0.5f;
        Connect();
    }
    // The fields of the last line of the file.
    QStringList Last() {
        const QStringList lines = Lines(path);
        return lines.isEmpty() ? QStringList() : lines.back().split(QLatin1Char('\t'));
    }

    // Removed with the fixture, so each test starts without a log file.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<hart::AuditLog> audit;
};

TEST_F(AuditLogTest, EachWriteIsOneLineWithTheValueBeforeAndAfter) {
    struct Step {
        const char* name;
        int command;
        hart::Bytes data;
        bool logged;
        QStringList fields; // setting, old value, new value, result (start of it)
    };
    hart::Bytes tag;
    hart::AppendAscii(tag, QStringLiteral("PT-777"), 8);
    hart::AppendAscii(tag, QStringLiteral("OUTLET"), 16);
    tag.insert(tag.end(), {11, 12, 126});
    // The steps run in order and each old value is what earlier steps left: the refused write of
    // 40 keeps 3, so the next write still shows 3 as old, and the reads of 15 and 13 write no line
    // but supply the old value of the write after them.
    const Step steps[] = {
        {"a write before any read", 34, FloatBytes(1.5f), true, {"Damping (s)", "(not read)", "1.5", "written"}},
        {"a read is not a write", 15, {}, false, {}},
        {"the read value is the old one", 34, FloatBytes(2.0f), true, {"Damping (s)", "1.5", "2", "written"}},
        {"the last accepted write is the old one", 34, FloatBytes(3.0f), true, {"Damping (s)", "2", "3", "written"}},
        {"a refusal keeps the old value", 34, FloatBytes(40.0f), true, {"Damping (s)", "3", "40", "refused (3): "}},
        {"and the next write still starts from it", 34, FloatBytes(0.5f), true, {"Damping (s)", "3", "0.5", "written"}},
        {"tag read", 13, {}, false, {}},
        {"tag write", 18, tag, true,
         {"Tag / descriptor / date", "PT-101 / CAP PRESSURE TX / 2024-01-01", "PT-777 / OUTLET / 2026-12-11", "written"}},
        {"range", 35, {12, 0x42, 0x48, 0, 0, 0, 0, 0, 0}, true, {"Range", "0 to 100 kPa", "0 to 50 kPa", "written"}},
    };
    int lines = 0;
    for (const auto& s : steps) {
        const auto out = session->Transact(0, s.command, s.data);
        ASSERT_EQ(out.kind, hart::Outcome::Answer) << s.name;
        const QStringList all = Lines(path);
        if (!s.logged) {
            EXPECT_EQ(all.size(), lines) << s.name;
            continue;
        }
        // The header, then one line per write; each line is in the file as soon as it is written.
        lines = lines == 0 ? 2 : lines + 1;
        ASSERT_EQ(all.size(), lines) << s.name;
        const QStringList f = Last();
        // Nine tab-separated fields; the tag field is checked once after the loop, since the tag
        // write changes it.
        ASSERT_EQ(f.size(), 9) << s.name << ": " << all.back().toStdString();
        EXPECT_EQ(f[0], QStringLiteral("2026-12-11T09:30:00.250")) << s.name;
        EXPECT_EQ(f[1], QStringLiteral("134/107/00A101")) << s.name;
        EXPECT_EQ(f[3], QStringLiteral("0")) << s.name;
        EXPECT_EQ(f[4], QString::number(s.command)) << s.name;
        EXPECT_EQ(f[5], s.fields[0]) << s.name;
        EXPECT_EQ(f[6], s.fields[1]) << s.name;
        EXPECT_EQ(f[7], s.fields[2]) << s.name;
        // Only the start of the result is fixed, since a refusal carries more text after its code.
        EXPECT_TRUE(f[8].startsWith(s.fields[3])) << s.name << ": " << f[8].toStdString();
    }
    EXPECT_EQ(Lines(path).front(), QString::fromLatin1(hart::AuditLog::kHeader));
    // The tag column names the device by the tag it had when the write went out.
    EXPECT_EQ(Last()[2], QStringLiteral("PT-777"));
    EXPECT_TRUE(audit->LastError().isEmpty());
}

TEST_F(AuditLogTest, AWriteWhoseAnswerIsLostIsLoggedAsSuch) {
    ASSERT_TRUE(session->Transact(0, 12).ok());
    // The device at address 0 is set silent, so the write of command 17 that follows gets no
    // answer.
    loop.With([](sim::SimLoop& l) { return l.AtAddress(0)->faults.silent = -1; });
    hart::Bytes message;
    hart::AppendAscii(message, QStringLiteral("LOST"), 32);
    EXPECT_EQ(session->Transact(0, 17, message).kind, hart::Outcome::NoResponse);
    const QStringList f = Last();
    ASSERT_EQ(f.size(), 9);
    EXPECT_EQ(f[5], QStringLiteral("Message"));
    // The old value is empty rather than (not read), because the read of command 12 above already
    // told the log the message.
    EXPECT_EQ(f[6], QString());
    EXPECT_EQ(f[7], QStringLiteral("LOST"));
    EXPECT_TRUE(f[8].startsWith(QStringLiteral("no response"))) << f[8].toStdString();
}

TEST_F(AuditLogTest, ALaterRunAppendsUnderTheSameHeader) {
    ASSERT_TRUE(session->Transact(0, 34, FloatBytes(1.0f)).ok());
    // The program is started again: a new log on the same file.
    audit = std::make_unique<hart::AuditLog>(path);
    audit->Attach(comm());
    ASSERT_TRUE(session->Transact(0, 34, FloatBytes(2.0f)).ok());
    const QStringList lines = Lines(path);
    // One header and two write lines: the second log appends and does not write its header again.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString::fromLatin1(hart::AuditLog::kHeader));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\t1\twritten")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\t2\twritten")));
    // What the earlier run knew is gone with it: the old value is unknown again.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("(not read)")));
}

TEST(AuditLogFile, AFileThatCannotBeWrittenIsReported) {
    QTemporaryDir dir;
    // A plain file named file takes the place of the folder the log path needs, so the log file
    // cannot be created.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    hart::AuditLog audit(dir.filePath(QStringLiteral("file/audit-log.tsv")));
    // Events go straight to OnLinkEvent with no link attached: a sent write of command 34, then
    // its answer with the same data.
    hart::LinkEvent sent;
    sent.kind = hart::LinkEvent::Sent;
    sent.command = 34;
    sent.data = FloatBytes(1.0f);
    audit.OnLinkEvent(sent);
    hart::LinkEvent answer = sent;
    answer.kind = hart::LinkEvent::Answered;
    audit.OnLinkEvent(answer);
    EXPECT_FALSE(audit.LastError().isEmpty());
}

} // namespace
