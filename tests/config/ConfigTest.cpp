// Configuration files: the JSON form, the comparison, the writes a clone plans, and reading and
// cloning through the link on a simulated loop.
#include "common/SimFixture.h"
#include "config/ConfigExchange.h"
#include "hart/LinkRelay.h"
#include "sim/cmd/ServiceState.h"
#include "sim/cmd/UserMenuCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace testing_support;
using config::Configuration;

namespace {

// Fills the fields these tests use and leaves displayDecimals unset, so both a present and an
// absent optional part are covered. The table has 20 points: point k has count k, raw 4096 +
// 3000.5k and value -1.5 + 2.6k (point 19 gives 61105.5 and 47.9). Only point 7 carries false.
Configuration Sample() {
    Configuration c;
    c.identity = {134, 107, 0xA101, 5, 3, 1, 1};
    c.tag = QStringLiteral("PT-101");
    c.descriptor = QStringLiteral("INLET PRESSURE");
    c.message = QStringLiteral("CHECKED");
    c.year = 2024;
    c.month = 3;
    c.day = 14;
    c.finalAssembly = 4711;
    c.pvUnit = c.rangeUnit = 12;
    c.upperRange = 49.2f;
    c.lowerRange = -1.5f;
    c.damping = 0.7f;
    c.transferFunction = 1;
    c.sensorUpperLimit = 200.0f;
    c.sensorLowerLimit = -200.0f;
    c.sensorMinSpan = 1.0f;
    c.displayMode = 128;
    c.displayTransfer = 0;
    c.displayScale = config::DisplayScale{249, 12.5f, 0.25f, QStringLiteral("M3/H  ")};
    config::ConverterTable t{3, 12, 1.0f, 12, {}};
    for (int k = 0; k < 20; ++k)
        t.points.push_back(
            {k, 4096.0f + 3000.5f * static_cast<float>(k), -1.5f + 2.6f * static_cast<float>(k), k != 7});
    c.converter = t;
    return c;
}

TEST(ConfigurationFile, SavedAndLoadedEqual) {
    // QTemporaryDir removes the directory and the saved file when it goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pt101.json"));
    const Configuration c = Sample();
    QString error;
    ASSERT_TRUE(config::SaveFile(c, path, &error)) << error.toStdString();
    const auto back = config::LoadFile(path, &error);
    ASSERT_TRUE(back) << error.toStdString();
    // Compare gives one entry per differing field, so an empty list means every compared field
    // came back equal.
    EXPECT_TRUE(config::Compare(c, *back).empty());
    // Floats come back bit for bit, not just to the digits shown.
    EXPECT_EQ(back->upperRange, c.upperRange);
    EXPECT_EQ(back->damping, c.damping);
    ASSERT_TRUE(back->displayScale);
    EXPECT_EQ(back->displayScale->userUnit, QStringLiteral("M3/H  "));
    // An absent optional part stays absent after the round trip instead of coming back with some
    // default value.
    EXPECT_FALSE(back->displayDecimals);
    ASSERT_TRUE(back->converter);
    EXPECT_EQ(back->converter->points, c.converter->points);
}

TEST(ConfigurationFile, RefusesFilesItCannotRead) {
    const QJsonObject good = config::ToJson(Sample());
    // Each case spoils one part of an otherwise good document and names the text the error message
    // must contain.
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> spoil;
        const char* reason;
    };
    // The newer-version case expects "version 2" for kFileVersion + 1, which holds while the
    // current version is 1. A missing version is reported as -1.
    const Case cases[] = {
        {"other format", [](QJsonObject& o) { o[QStringLiteral("format")] = QStringLiteral("x"); }, "not a configuration file"},
        {"newer version", [](QJsonObject& o) { o[QStringLiteral("version")] = config::kFileVersion + 1; }, "version 2"},
        {"no version", [](QJsonObject& o) { o.remove(QStringLiteral("version")); }, "version -1"},
        {"damping as text",
         [](QJsonObject& o) {
             // toObject returns a copy of the nested object, so the copy is edited and then
             // assigned back; otherwise the document would stay unchanged.
             auto s = o[QStringLiteral("settings")].toObject();
             s[QStringLiteral("damping")] = QStringLiteral("0.5");
             o[QStringLiteral("settings")] = s;
         },
         "\"damping\""},
        {"no tag",
         [](QJsonObject& o) {
             auto s = o[QStringLiteral("settings")].toObject();
             s.remove(QStringLiteral("tag"));
             o[QStringLiteral("settings")] = s;
         },
         "\"tag\""},
        {"month 13",
         [](QJsonObject& o) {
             auto s = o[QStringLiteral("settings")].toObject();
             s[QStringLiteral("date")] = QStringLiteral("2024-13-01");
             o[QStringLiteral("settings")] = s;
         },
         "date"},
        {"no identity", [](QJsonObject& o) { o.remove(QStringLiteral("identity")); }, "\"manufacturer\""},
        {"table point out of order",
         [](QJsonObject& o) {
             auto t = o[QStringLiteral("converterTable")].toObject();
             auto points = t[QStringLiteral("points")].toArray();
             // Removing point 3 moves the old point 4 into index 3, so the indexes no longer run
             // in order and the error names point 3.
             points.removeAt(3);
             t[QStringLiteral("points")] = points;
             o[QStringLiteral("converterTable")] = t;
         },
         "point 3"},
        {"table point without count",
         [](QJsonObject& o) {
             auto t = o[QStringLiteral("converterTable")].toObject();
             auto points = t[QStringLiteral("points")].toArray();
             auto p = points[0].toObject();
             p.remove(QStringLiteral("count"));
             points[0] = p;
             t[QStringLiteral("points")] = points;
             o[QStringLiteral("converterTable")] = t;
         },
         "point 0"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the good document, so spoils never pile up.
        QJsonObject o = good;
        c.spoil(o);
        QString error;
        EXPECT_FALSE(config::FromJson(o, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
    }
    QString error;
    // The unspoiled document parses, so each failure above comes from its own spoil alone.
    EXPECT_TRUE(config::FromJson(good, &error)) << error.toStdString();
}

TEST(ConfigurationCompare, ListsEachDifferingFieldWithBothSides) {
    const Configuration a = Sample();
    Configuration b = a;
    b.identity.deviceId = 0xA107;
    b.tag = QStringLiteral("PT-107");
    b.damping = 2.0f;
    b.displayScale.reset();
    // Each entry carries a key, both sides as display text and whether the field can be written.
    const auto diffs = config::Compare(a, b);
    std::vector<std::tuple<QString, QString, QString, bool>> got;
    for (const auto& d : diffs)
        got.emplace_back(d.key, d.left, d.right, d.writable);
    // The expected order is the comparison's own, with deviceId first and not writable. Floats
    // show in shortest form (2.0f as "2"), and a unit shows its code and quoted text. A removed
    // part shows "(none)" on its side, with one entry for each of its three fields.
    const std::vector<std::tuple<QString, QString, QString, bool>> want = {
        {"deviceId", "00A101", "00A107", false},
        {"tag", "PT-101", "PT-107", true},
        {"damping", "0.7", "2", true},
        {"displayScaleUnit", "User Defined Unit (249) \"M3/H  \"", "(none)", true},
        {"displayScaleUpper", "12.5", "(none)", true},
        {"displayScaleLower", "0.25", "(none)", true},
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(config::Compare(a, a).empty());
}

TEST(ConfigurationPlan, WritesOnlyWhatDiffersAndTheUnitBeforeTheRange) {
    // Each case changes the wanted copy of Sample and lists the command numbers PlanWrites must
    // give, in order.
    struct Case {
        const char* name;
        std::function<void(Configuration&)> change;
        std::vector<int> commands;
    };
    // A unit change plans 44 before 35. An identity change plans nothing. A display field that the
    // current configuration lacks (displayDecimals is unset in Sample) plans nothing either.
    const Case cases[] = {
        {"nothing", [](Configuration&) {}, {}},
        {"descriptor", [](Configuration& c) { c.descriptor = QStringLiteral("OUTLET"); }, {18}},
        {"message and damping",
         [](Configuration& c) {
             c.message = QStringLiteral("NEW");
             c.damping = 3.0f;
         },
         {17, 34}},
        {"unit", [](Configuration& c) { c.pvUnit = c.rangeUnit = 7; }, {44, 35}},
        {"upper range", [](Configuration& c) { c.upperRange = 20.0f; }, {35}},
        {"identity only", [](Configuration& c) { c.identity.deviceId = 9; }, {}},
        {"display mode and scale",
         [](Configuration& c) {
             c.displayMode = 0;
             c.displayScale->upper = 99.0f;
         },
         {197, 243}},
        {"display the target lacks", [](Configuration& c) { c.displayDecimals = 2; }, {}},
    };
    for (const auto& c : cases) {
        // Current and wanted both start from Sample, so every planned command comes only from the
        // case's change.
        const Configuration current = Sample();
        Configuration wanted = current;
        c.change(wanted);
        std::vector<int> got;
        for (const auto& w : config::PlanWrites(current, wanted))
            got.push_back(w.command);
        EXPECT_EQ(got, c.commands) << c.name;
    }
    // The request bytes of the range and of a user-defined display unit.
    Configuration wanted = Sample();
    wanted.upperRange = 20.0f;
    wanted.displayScale->lower = 1.0f;
    wanted.displayScale->userUnit = QStringLiteral("KG");
    const auto plan = config::PlanWrites(Sample(), wanted);
    ASSERT_EQ(plan.size(), 2u);
    // The range write is the unit 12 from Sample, then upper 20.0f as 0x41A00000 and lower -1.5f
    // as 0xBFC00000, each in IEEE 754 with the most significant byte first.
    EXPECT_EQ(plan[0].data, (hart::Bytes{12, 0x41, 0xA0, 0, 0, 0xBF, 0xC0, 0, 0}));
    // The display write is unit 249, then the upper 12.5f (0x41480000) kept from Sample, the new
    // lower 1.0f (0x3F800000), and the text padded with spaces to six characters.
    EXPECT_EQ(plan[1].data, (hart::Bytes{249, 0x41, 0x48, 0, 0, 0x3F, 0x80, 0, 0, 'K', 'G', ' ', ' ', ' ', ' '}));
}

// A simulated loop serves one end of a simulated line, and the link's port opens the other end.
// Each test adds its devices before calling Connect.
class ConfigExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Boxes().Clear();
        line = vmc::SimulatedLine::Create();
        // The factory holds its own copy of the shared pointer, so the line stays alive for every
        // port the link creates.
        comm.SetPortFactory([l = line] { return l->CreatePort(); });
        relay = std::make_unique<CLinkRelay>(comm);
        exchange = std::make_unique<config::ConfigExchange>(*relay);
    }
    void TearDown() override {
        // Tears down in order: first the exchange built on the relay, then the link, then the loop
        // serving the other end.
        exchange.reset();
        comm.Disconnect();
        loop.Stop();
    }
    void Connect() {
        // The loop must be serving the peer end before Connect, whose result here must be 1.
        loop.Start(line->PeerFd());
        ASSERT_EQ(comm.Connect(), 1);
    }
    template <class F> auto Dev(int address, F f) {
        // Runs f on the simulated device at the given address through loop.With and returns what f
        // returns. f is captured by reference, so it is used only within this call.
        return loop.With([&](sim::SimLoop& l) { return f(*l.AtAddress(address)); });
    }
    std::pair<config::ExchangeResult, Configuration> Read(int address) {
        // Spins until the callback fills out, for at most 20 s. On a time-out the failure is
        // recorded and a default-built pair comes back.
        std::optional<std::pair<config::ExchangeResult, Configuration>> out;
        exchange->Read(address, [&](const config::ExchangeResult& r, const Configuration& c) { out.emplace(r, c); });
        EXPECT_TRUE(SpinUntil([&] { return out.has_value(); }, 20000));
        return out.value_or(std::pair<config::ExchangeResult, Configuration>{});
    }
    std::pair<config::ExchangeResult, Configuration> Clone(int address, const Configuration& wanted) {
        std::optional<std::pair<config::ExchangeResult, Configuration>> out;
        exchange->Clone(address, wanted, [&](const config::ExchangeResult& r, const Configuration& c) { out.emplace(r, c); });
        EXPECT_TRUE(SpinUntil([&] { return out.has_value(); }, 30000));
        return out.value_or(std::pair<config::ExchangeResult, Configuration>{});
    }
    int Writes(int address) {
        // Sums how often each listed command was received. A command never sent has no entry,
        // hence the count check before at.
        return Dev(address, [](sim::SimDevice& d) {
            int n = 0;
            for (int c : {6, 17, 18, 19, 34, 35, 44, 47, 153, 156, 197, 243, 244})
                n += d.received.count(c) ? d.received.at(c) : 0;
            return n;
        });
    }

    std::shared_ptr<vmc::SimulatedLine> line;
    sim::SimLoop loop;
    CHartComm comm;
    std::unique_ptr<CLinkRelay> relay;
    std::unique_ptr<config::ConfigExchange> exchange;
};

TEST_F(ConfigExchangeTest, ReadsWhatTheDeviceHolds) {
    sim::SimDevice& d = loop.AddDevice(QStringLiteral("KP510"), 0, 0xA101);
    d.tag = QStringLiteral("PT-101");
    d.descriptor = QStringLiteral("INLET");
    d.message = QStringLiteral("HELLO WORLD");
    d.finalAssembly = 321;
    d.upperRange = 49.0f;
    d.damping = 1.25f;
    d.transferFunction = 1;
    d.Ext<sim::LcdSettings>().displayMode = 18;
    loop.AddDevice(QStringLiteral("3051"), 6, 0x3051A7);
    Connect();
    // No device sits at polling address 3; it only serves to show that Read leaves the window's
    // choice untouched.
    comm.SetPollingAddress(3);

    const auto [r, c] = Read(0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(c.identity.manufacturer, 134);
    EXPECT_EQ(c.identity.deviceId, 0xA101u);
    // The text fields are compared trimmed, so padding does not count.
    EXPECT_EQ(c.tag.trimmed(), QStringLiteral("PT-101"));
    EXPECT_EQ(c.descriptor.trimmed(), QStringLiteral("INLET"));
    EXPECT_EQ(c.message.trimmed(), QStringLiteral("HELLO WORLD"));
    EXPECT_EQ(c.finalAssembly, 321u);
    EXPECT_EQ(c.upperRange, 49.0f);
    EXPECT_EQ(c.damping, 1.25f);
    EXPECT_EQ(c.transferFunction, 1);
    EXPECT_EQ(c.displayMode, 18);
    ASSERT_TRUE(c.displayScale);
    EXPECT_EQ(c.displayScale->unit, 57);
    // The window's current device is left as it was.
    EXPECT_EQ(comm.GetPollingAddress(), 3);

    // Another maker's device is not asked the maker's commands.
    const auto [r2, other] = Read(6);
    ASSERT_TRUE(r2.ok) << r2.error.toStdString();
    // The device at address 6 yields no display settings at all, not empty ones.
    EXPECT_FALSE(other.displayMode);
    EXPECT_FALSE(other.displayScale);
    // The three counts sum to 0, so none of these commands reached address 6.
    EXPECT_EQ(Dev(6,
                  [](sim::SimDevice& dev) {
                      return dev.received.count(207) + dev.received.count(233) + dev.received.count(163);
                  }),
              0u);
    EXPECT_FALSE(other.converter);

    // The maker's conversion table, all of its points, two an answer.
    ASSERT_TRUE(c.converter);
    ASSERT_EQ(c.converter->points.size(), 20u);
    Dev(0, [&](sim::SimDevice& dev) {
        const auto& table = sim::ConverterOf(dev, 1);
        for (std::size_t k = 0; k < 20; ++k)
            EXPECT_EQ(c.converter->points[k], table.points[k]) << k;
        // Twenty points make exactly 10 requests of command 163.
        EXPECT_EQ(dev.received.at(163), 10);
        return 0;
    });
}

TEST_F(ConfigExchangeTest, AConversionTableReadEndsOnWhatTheDeviceSays) {
    struct Case {
        const char* name;
        bool withoutPoints;
        int highest;
        std::size_t points;
        int reads;
    };
    // With no points in the answer, the read stops after 1 request yet still holds 20 points. A
    // highest index of 4 means 5 points, read in 3 requests (5 at two each, rounded up). A claimed
    // 40 is held to 20 points and 10 requests.
    const Case cases[] = {
        {"answers without points", true, -1, 20, 1},
        {"holds 5 points", false, 4, 5, 3},
        {"says 40 points", false, 40, 20, 10},
    };
    int address = 0;
    // Each case gets its own device at addresses 0, 1 and 2, with device id 0xA100 plus the
    // address.
    for (const Case& k : cases) {
        sim::SimDevice& d =
            loop.AddDevice(QStringLiteral("KP510"), address, 0xA100 + static_cast<std::uint32_t>(address));
        d.Ext<sim::TableState>().answerWithoutPoints = k.withoutPoints;
        d.Ext<sim::TableState>().reportedHighest = k.highest;
        ++address;
    }
    Connect();
    address = 0;
    for (const Case& k : cases) {
        const auto [r, c] = Read(address);
        ASSERT_TRUE(r.ok) << k.name << ": " << r.error.toStdString();
        ASSERT_TRUE(c.converter) << k.name;
        EXPECT_EQ(c.converter->points.size(), k.points) << k.name;
        // The number of 163 requests each device received must match the case.
        EXPECT_EQ(Dev(address, [](sim::SimDevice& dev) { return dev.received.at(163); }), k.reads) << k.name;
        ++address;
    }
}

TEST_F(ConfigExchangeTest, ASensorTableGoesBackOnlyToItsOwnTransmitter) {
    loop.AddDevice(QStringLiteral("KP510"), 0, 0xA101);
    // Both devices are the same model; device 7 also gets an upper range of 50.
    loop.AddDevice(QStringLiteral("KP510"), 7, 0xA107).upperRange = 50.0f;
    Connect();
    const auto [r, saved] = Read(0);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(saved.converter);

    // Onto another transmitter: the table differs, is shown so, and is left alone.
    const auto [r7, other] = Read(7);
    ASSERT_TRUE(r7.ok);
    const auto diffs = config::Compare(saved, other);
    // The saved table differs from device 7's own, at least at point 19.
    EXPECT_TRUE(std::any_of(diffs.begin(), diffs.end(),
                            [](const auto& d) { return d.key == QStringLiteral("converterPoint19"); }));
    EXPECT_TRUE(config::PlanWrites(other, saved).size() >= 1u);
    // Planning the saved configuration onto device 7 still writes something, but never command
    // 153.
    for (const auto& w : config::PlanWrites(other, saved))
        EXPECT_NE(w.command, 153);
    const auto [cr, back7] = Clone(7, saved);
    ASSERT_TRUE(cr.ok) << cr.error.toStdString();
    // The clone itself sent no 153 to device 7.
    EXPECT_EQ(Dev(7, [](sim::SimDevice& d) { return d.received.count(153); }), 0u);

    // Onto its own transmitter after a point was changed there: only that pair is written back.
    Dev(0, [](sim::SimDevice& d) {
        // Only point 5 changes on device 0, so exactly one table write is expected back.
        sim::ConverterOf(d, 1).points[5].second = 99.0f;
        return 0;
    });
    const auto [rr, restored] = Clone(0, saved);
    ASSERT_TRUE(rr.ok) << rr.error.toStdString();
    Dev(0, [&](sim::SimDevice& d) {
        // Command 153 arrived once, and point 5 again holds the saved pair.
        EXPECT_EQ(d.received.at(153), 1);
        EXPECT_EQ(sim::ConverterOf(d, 1).points[5], saved.converter->points[5]);
        return 0;
    });
    // After the clone, device 0 reads back equal to what was saved.
    EXPECT_TRUE(config::Compare(saved, restored).empty());
}

TEST_F(ConfigExchangeTest, CloneMakesTheTargetReadBackEqual) {
    sim::SimDevice& a = loop.AddDevice(QStringLiteral("KP510"), 0, 0xA101);
    a.tag = QStringLiteral("PT-101");
    a.message = QStringLiteral("SOURCE");
    a.pvUnit = a.rangeUnit = 7; // bar
    a.upperRange = 2.0f;
    a.lowerRange = 0.0f;
    a.damping = 2.5f;
    a.transferFunction = 1;
    a.finalAssembly = 77;
    a.Ext<sim::LcdSettings>().displayMode = 128;
    a.Ext<sim::LcdSettings>().engrUnit = 249;
    a.Ext<sim::LcdSettings>().userUnit = "TONS  ";
    a.Ext<sim::LcdSettings>().engrUpper = 40.0f;
    loop.AddDevice(QStringLiteral("KP510"), 7, 0xA107).tag = QStringLiteral("PT-107");
    Connect();

    const auto [r, source] = Read(0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto [r7, before] = Read(7);
    ASSERT_TRUE(r7.ok);
    const auto diffs = config::Compare(source, before);
    auto has = [&](const char* key) {
        return std::any_of(diffs.begin(), diffs.end(), [&](const auto& d) { return d.key == QLatin1String(key); });
    };
    // Each key must already differ before the clone, so the clone has real work to do for every
    // one of them.
    for (const char* key : {"deviceId", "tag", "message", "pvUnit", "upperRange", "damping", "transferFunction",
                            "finalAssembly", "displayMode", "displayScaleUnit", "displayScaleUpper"})
        EXPECT_TRUE(has(key)) << key;

    const auto [cr, back] = Clone(7, source);
    ASSERT_TRUE(cr.ok) << cr.error.toStdString();
    // Nothing writable differs any more. What Compare still lists are fields the clone does not
    // write.
    EXPECT_TRUE(config::WritableDifferences(back, source).empty());
    const auto left = config::Compare(source, back);
    ASSERT_FALSE(left.empty());
    // deviceId leads the remaining differences.
    EXPECT_EQ(left[0].key, QStringLiteral("deviceId"));
    // What still tells them apart is the device's own: identity, sensor and the sensor's table.
    for (const auto& d : left)
        EXPECT_FALSE(d.writable && !d.sensorTable)
            << d.key.toStdString() << " " << d.left.toStdString() << " / " << d.right.toStdString();
    // The written values are checked on the simulated device itself, not only through the
    // read-back.
    Dev(7, [](sim::SimDevice& d) {
        EXPECT_EQ(d.pvUnit, 7);
        EXPECT_EQ(d.upperRange, 2.0f);
        EXPECT_EQ(d.Ext<sim::LcdSettings>().userUnit, QByteArray("TONS  "));
        return 0;
    });
    // A second clone finds nothing to write.
    const int writes = Writes(7);
    const auto [again, back2] = Clone(7, source);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(Writes(7), writes);
}

TEST_F(ConfigExchangeTest, CloneOntoAnotherModelIsRefusedAndWritesNothing) {
    loop.AddDevice(QStringLiteral("KP510"), 0, 0xA101).message = QStringLiteral("SOURCE");
    // Devices of models KT410 and KP510F are both expected to be refused.
    loop.AddDevice(QStringLiteral("KT410"), 1, 0xB201);
    loop.AddDevice(QStringLiteral("KP510F"), 5, 0xA605);
    Connect();
    const auto [r, source] = Read(0);
    ASSERT_TRUE(r.ok);
    for (int address : {1, 5}) {
        const auto [cr, target] = Clone(address, source);
        EXPECT_FALSE(cr.ok) << address;
        EXPECT_TRUE(cr.error.contains(QStringLiteral("same model"))) << cr.error.toStdString();
        EXPECT_TRUE(cr.error.contains(QStringLiteral("nothing was written"))) << cr.error.toStdString();
        // Neither target received a single listed command, so the model check comes before any
        // write.
        EXPECT_EQ(Writes(address), 0) << address;
    }
}

TEST_F(ConfigExchangeTest, ARefusedWriteIsReportedWithItsReason) {
    loop.AddDevice(QStringLiteral("KP510"), 0, 0xA101).message = QStringLiteral("SOURCE");
    // Device 7 is write-protected, so the first write planned for it is refused.
    loop.AddDevice(QStringLiteral("KP510"), 7, 0xA107).writeProtect = 1;
    Connect();
    const auto [r, source] = Read(0);
    ASSERT_TRUE(r.ok);
    const auto [cr, target] = Clone(7, source);
    EXPECT_FALSE(cr.ok);
    // The device's response code is kept in the result, and the error text starts with the refused
    // command and the device's reason.
    EXPECT_EQ(cr.responseCode, 7);
    EXPECT_TRUE(cr.error.startsWith(QStringLiteral("Command 18 was refused: Error: In Write Protect Mode"))) << cr.error.toStdString();
}

TEST_F(ConfigExchangeTest, ASilentDeviceEndsTheReadWithNoResponse) {
    loop.AddDevice(QStringLiteral("KP510"), 0, 0xA101);
    Connect();
    ASSERT_TRUE(Read(0).first.ok);
    // The device stops answering after one successful read, which shows the link itself works.
    Dev(0, [](sim::SimDevice& d) { return d.faults.silent = -1; });
    const auto [r, c] = Read(0);
    EXPECT_FALSE(r.ok);
    // The read fails at its first command, 0, and reports that command.
    EXPECT_EQ(r.failedCommand, 0);
    EXPECT_TRUE(r.error.contains(QStringLiteral("no response"))) << r.error.toStdString();
}

} // namespace
