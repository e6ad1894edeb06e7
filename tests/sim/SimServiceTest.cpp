// The simulated transmitters' service commands: what they answer, what they keep, and what they
// refuse.
#include "hart/Codecs.h"
#include "hart/MakerCommands.h"
#include "sim/SimConfig.h"
#include "sim/SimLoop.h"
#include "sim/SimModels.h"
#include "sim/cmd/ServiceState.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace sim;
using namespace hart::maker;

namespace {

// Sends one command to a device the way the loop would. Commands().Find picks a handler from the
// command number, the device and the request. When it finds none, the answer is kNotImplemented,
// which is how a model without the command refuses it.
Reply Ask(SimDevice& d, int command, Bytes data = {}) {
    Request r;
    r.command = command;
    r.data = std::move(data);
    const Handler* h = Commands().Find(command, d, r);
    if (!h)
        return Refuse(kNotImplemented);
    return (*h)(d, r);
}

// EXPECT_TRUE records a model name that ApplyModel rejects but does not stop the test, so the
// device is returned either way.
SimDevice Model(const char* name) {
    SimDevice d;
    EXPECT_TRUE(ApplyModel(d, QLatin1String(name)));
    return d;
}

} // namespace

// Every case gets a fresh device of its model, so one refusal can never leave state behind for the
// next case.
TEST(SimService, RefusalsOfEveryCommand) {
    const struct {
        const char* what;
        const char* model;
        int command;
        Bytes data;
        bool protect;
        int code;
    } cases[] = {
        {"a foreign device does not know 220", "3051", kDebugRead, {}, false, kNotImplemented},
        {"nor 157", "3051", kTestModeWrite, EncodeTestMode(1), false, kNotImplemented},
        {"157 without the key", "KT410", kTestModeWrite, {'T', 'E', 'S', 'S', 1}, false, kAccessRestricted},
        {"157 with an unknown mode", "KT410", kTestModeWrite, EncodeTestMode(2), false, kInvalidSelection},
        {"157 cut short", "KT410", kTestModeWrite, {'T', 'E', 'S', 'T'}, false, kTooFewDataBytes},
        {"157 write protected", "KT410", kTestModeWrite, EncodeTestMode(1), true, kWriteProtected},
        {"238 cut short", "KP510", kCfgMultWrite, Bytes(7), false, kTooFewDataBytes},
        {"238 with bits past both fields", "KP510", kCfgMultWrite, EncodeCfgMult({1.0f, 0x1000000}), false,
         kInvalidSelection},
        {"239 cut short", "KP510", kAutoZeroWrite, Bytes(21), false, kTooFewDataBytes},
        {"239 write protected", "KP510", kAutoZeroWrite, EncodeAutoZero({}), true, kWriteProtected},
        {"224 cut short", "KT410", kColdJunctionWrite, Bytes(20), false, kTooFewDataBytes},
    };
    for (const auto& c : cases) {
        SimDevice d = Model(c.model);
        // Write protection is set before the request, so cases with protect true check the
        // kWriteProtected answer and not the data checks.
        d.writeProtect = c.protect ? 1 : 0;
        // before is a copy, while after is a reference to the live extension. The four comparisons
        // show that a refused command changes none of the kept service fields.
        const ServiceState before = d.Ext<ServiceState>();
        EXPECT_EQ(Ask(d, c.command, c.data).responseCode, c.code) << c.what;
        const ServiceState& after = d.Ext<ServiceState>();
        EXPECT_EQ(after.testMode, before.testMode) << c.what;
        EXPECT_EQ(after.cfg, before.cfg) << c.what;
        EXPECT_EQ(after.autoZero, before.autoZero) << c.what;
        EXPECT_EQ(after.coldJunction, before.coldJunction) << c.what;
    }
}

// Each write is kept and read back by its read command; the answer echoes what was kept.
TEST(SimService, WritesAreKeptAndReadBack) {
    // One device serves every case, so each write lands on top of the earlier ones.
    SimDevice d = Model("KT410");
    const struct {
        int write;
        Bytes data;
        int read;
        Bytes answer;
    } cases[] = {
        {kTestModeWrite, EncodeTestMode(1), kTestModeRead, {1}},
        {kCfgMultWrite, EncodeCfgMult({2.5f, 0xA064}), kCfgMultRead, EncodeCfgMult({2.5f, 0xA064})},
        {kAutoZeroWrite, EncodeAutoZero({300, {1, 2, 3, 4, 5}}), kAutoZeroRead, EncodeAutoZero({300, {1, 2, 3, 4, 5}})},
        {kColdJunctionWrite, EncodeColdJunction({2, 1.5f, {1, 2, 3, 4}, 0.0f}, false), kColdJunctionRead,
         EncodeColdJunction({2, 1.5f, {1, 2, 3, 4}, 25.0f}, true)},
    };
    // The cold-junction row writes 0.0f with the flag false but expects 25.0f with the flag true
    // back. The read reports its own value in that last field, not the written one.
    for (const auto& c : cases) {
        const Reply w = Ask(d, c.write, c.data);
        EXPECT_EQ(w.responseCode, 0) << c.write;
        const Reply r = Ask(d, c.read);
        EXPECT_EQ(r.responseCode, 0) << c.read;
        EXPECT_EQ(r.data, c.answer) << c.read;
    }
    // The reply data to 157 must equal the request bytes, here mode 0.
    EXPECT_EQ(Ask(d, kTestModeWrite, EncodeTestMode(0)).data, EncodeTestMode(0)) << "157 echoes its request";
}

// KT410 and KL710 give 4 bytes and 8 floats; KP510 gives 8 bytes and 4 floats.
TEST(SimService, DebugBlockOfEachModel) {
    const struct {
        const char* model;
        std::size_t bytes, floats;
    } cases[] = {{"KT410", 4, 8}, {"KL710", 4, 8}, {"KP510", 8, 4}};
    for (const auto& c : cases) {
        SimDevice d = Model(c.model);
        const Reply r = Ask(d, kDebugRead);
        ASSERT_EQ(r.responseCode, 0) << c.model;
        const auto block = DecodeDebugBlock(r.data.data(), r.data.size());
        ASSERT_TRUE(block) << c.model;
        EXPECT_EQ(block->bytes.size(), c.bytes) << c.model;
        EXPECT_EQ(block->floats.size(), c.floats) << c.model;
    }
    SimDevice d = Model("KT410");
    // Setting the debug field directly replaces the model's block, and 220 then answers exactly
    // what was set.
    d.Ext<ServiceState>().debug = DebugBlock{{7, 8, 9}, {1.0f, 2.0f}};
    EXPECT_EQ(Ask(d, kDebugRead).data, EncodeDebugBlock({{7, 8, 9}, {1.0f, 2.0f}})) << "a test sets the block";
}

// The words rtd and tc give a temperature transmitter fixed readings; its PV follows the kind of
// sensor 152 sets.
TEST(SimService, TemperaturePvFollowsItsSensor) {
    // The rtd and tc keys are both given, so the PV can switch between 63.2 and 49.8 by sensor
    // alone.
    SimLoop loop;
    QString error;
    ASSERT_TRUE(AddDeviceFromText(loop, QStringLiteral("KT410,address=1,rtd=63.2,tc=49.8"), &error))
        << error.toStdString();
    // A non-numeric tc is refused, and the error text names the key.
    EXPECT_FALSE(AddDeviceFromText(loop, QStringLiteral("KT410,address=2,tc=warm"), &error));
    EXPECT_TRUE(error.contains("tc")) << error.toStdString();
    SimDevice& d = *loop.AtAddress(1);
    // The PV is the big-endian float at byte 5 of the 210 answer.
    auto pvOf210 = [&] {
        const Reply r = Ask(d, 210);
        EXPECT_EQ(r.responseCode, 0);
        return hart::GetFloatBE(&r.data[5]);
    };
    const struct {
        std::uint8_t sensor;
        float pv;
    } steps[] = {{49, 49.8f}, {65, 63.2f}, {33, 49.8f}, {80, 63.2f}};
    // Before any 152 the PV is already the rtd value.
    EXPECT_EQ(pvOf210(), 63.2f) << "the factory sensor is an RTD";
    for (const auto& s : steps) {
        ASSERT_EQ(Ask(d, 152, {1, s.sensor}).responseCode, 0) << int(s.sensor);
        EXPECT_EQ(pvOf210(), s.pv) << int(s.sensor);
    }
    SimDevice plain = Model("KT410");
    // A device made without the keys must not sit at the rtd reading.
    EXPECT_NE(plain.PrimaryValue(), 63.2f) << "without the words the process moves as before";
}

// The cold-junction count a device text sets is what 223 reports as measured.
TEST(SimService, ColdJunctionCountFromTheDeviceText) {
    const struct {
        const char* text;
        // A negative address means AddDeviceFromText must return false and leave no device behind.
        int address; // where it went; -1: refused
        float extra;
    } cases[] = {{"KT410,address=1,cj=19300", 1, 19300.0f},
                 {"KT410,address=2", 2, 25.0f},
                 {"KT410,address=3,cj=warm", -1, 0.0f},
                 {"KT410,address=4,cj=inf", -1, 0.0f}};
    // One loop holds every accepted device; each has its own address, so loop.AtAddress finds the
    // right one.
    SimLoop loop;
    for (const auto& c : cases) {
        QString error;
        // The bool result is compared with c.address >= 0, so one line checks acceptance and
        // refusal alike.
        ASSERT_EQ(AddDeviceFromText(loop, QLatin1String(c.text), &error), c.address >= 0) << c.text;
        if (c.address < 0) {
            EXPECT_TRUE(error.contains(QLatin1String("cj"))) << error.toStdString();
            continue;
        }
        SimDevice& d = *loop.AtAddress(c.address);
        const Reply r = Ask(d, kColdJunctionRead);
        ASSERT_EQ(r.responseCode, 0) << c.text;
        const auto block = DecodeColdJunction(r.data.data(), r.data.size());
        ASSERT_TRUE(block) << c.text;
        EXPECT_EQ(block->extra, c.extra) << c.text;
    }
}

// The conversion table: read two points at a time from the index asked, written points are kept
// and echoed, and the switches for an answer without points and a highest index past the table.
TEST(SimTables, ConverterTableReadAndWritten) {
    SimDevice d = Model("KT410");
    // Variable 1 from index 18 returns points 18 and 19, and the table's highest index is 19.
    Reply r = Ask(d, kConverterRead, EncodeConverterRead({1, 18}));
    ASSERT_EQ(r.responseCode, 0);
    auto f = DecodeConverter(r.data.data(), r.data.size());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->highest, 19);
    ASSERT_EQ(f->points.size(), 2u);
    EXPECT_EQ(f->points[0].point, 18);
    EXPECT_EQ(f->points[1].point, 19);
    r = Ask(d, kConverterRead, EncodeConverterRead({1, 19}));
    // From index 19 only one point is left, since the next index would pass the highest.
    EXPECT_EQ(DecodeConverter(r.data.data(), r.data.size())->points.size(), 1u) << "the last point alone";

    ConverterFrame w;
    w.variable = 1;
    w.sensor = 65;
    w.unit = 32;
    w.base = 2.0f;
    // The points go to indexes 2, 7 and 25. The read back below checks only 2 and 7.
    w.points = {{2, 5000.0f, 10.5f, true}, {7, 6000.0f, 20.5f, false}, {25, 1.0f, 1.0f, true}};
    const hart::Bytes request = EncodeConverter(w);
    r = Ask(d, kConverterWrite, request);
    ASSERT_EQ(r.responseCode, 0);
    EXPECT_EQ(r.data, request) << "153 echoes its request";
    // A read from index 6 returns points 6 and 7, and the second one is the written point 7. The
    // sensor and base written with 153 also come back.
    r = Ask(d, kConverterRead, EncodeConverterRead({1, 6}));
    f = DecodeConverter(r.data.data(), r.data.size());
    ASSERT_EQ(f->points.size(), 2u);
    EXPECT_EQ(f->points[1], (TablePoint{7, 6000.0f, 20.5f, false}));
    EXPECT_EQ(f->sensor, 65);
    EXPECT_EQ(f->base, 2.0f);
    // ConverterOf stores points by index, so element 2 is the point written at index 2.
    EXPECT_EQ(ConverterOf(d, 1).points[2], (TablePoint{2, 5000.0f, 10.5f, true}));

    // The two switches override the answer: the read from 0 returns no points, and it reports 40
    // as highest though the table ends sooner.
    d.Ext<TableState>().answerWithoutPoints = true;
    d.Ext<TableState>().reportedHighest = 40;
    r = Ask(d, kConverterRead, EncodeConverterRead({1, 0}));
    f = DecodeConverter(r.data.data(), r.data.size());
    EXPECT_TRUE(f->points.empty());
    EXPECT_EQ(f->highest, 40);
}

// Each case runs on a fresh KT410. The check is that the answer code matches and the converter
// table of variable 1 is unchanged.
TEST(SimTables, RefusalsOfTheTableCommands) {
    ConverterFrame good;
    good.variable = 1;
    good.sensor = 65;
    good.unit = 32;
    good.points = {{0, 1.0f, 2.0f, true}};
    // with copies the accepted frame and changes one field, so each refusal comes from that one
    // change.
    auto with = [&](auto change) {
        ConverterFrame f = good;
        change(f);
        return EncodeConverter(f);
    };
    CompensationFrame comp;
    comp.variable = 1;
    comp.type = 12;
    comp.baseUnit = 12;
    comp.points = {{0, 1.0f, 2.0f}};
    // badType differs from comp only by type 6, and badBase only by a NaN base.
    CompensationFrame badType = comp;
    badType.type = 6;
    CompensationFrame badBase = comp;
    badBase.base = std::nanf("");
    const struct {
        const char* what;
        int command;
        hart::Bytes data;
        bool protect;
        int code;
    } cases[] = {
        {"163 of a variable the model lacks", kConverterRead, EncodeConverterRead({4, 0}), false, kInvalidVariable},
        {"163 cut short", kConverterRead, {1, 0}, false, kTooFewDataBytes},
        {"153 of a variable the model lacks", kConverterWrite, with([](ConverterFrame& f) { f.variable = 9; }), false,
         kInvalidVariable},
        {"153 with an unknown sensor", kConverterWrite, with([](ConverterFrame& f) { f.sensor = 200; }), false,
         kInvalidSensorOrType},
        {"153 with no unit", kConverterWrite, with([](ConverterFrame& f) { f.unit = 250; }), false, kInvalidUnit},
        {"153 with a base value no device takes", kConverterWrite,
         with([](ConverterFrame& f) { f.base = std::nanf(""); }), false, kInvalidBaseValue},
        {"153 write protected", kConverterWrite, EncodeConverter(good), true, kWriteProtected},
        {"153 cut short", kConverterWrite, hart::Bytes(10), false, kTooFewDataBytes},
        {"171 of an unknown type", kCompensationWrite, EncodeCompensation(badType), false, kInvalidSensorOrType},
        {"171 with a bad base value", kCompensationWrite, EncodeCompensation(badBase), false, kInvalidBaseValue},
        {"181 of an unknown type", kCompensationRead, EncodeCompensationRead({1, 6, 0}), false, kInvalidSensorOrType},
        {"174 of an unknown type", kSelfCompensation, EncodeSelfCompensation({1, {{6, 1, 36, 1.0f}}}), false,
         kInvalidSensorOrType},
        {"174 with a mode past Stop", kSelfCompensation, EncodeSelfCompensation({1, {{1, 4, 36, 1.0f}}}), false,
         kInvalidSelection},
        {"175 cut short", kCalibrationWrite, {2, 0x3F, 0xC0, 0}, false, kTooFewDataBytes},
    };
    for (const auto& c : cases) {
        SimDevice d = Model("KT410");
        d.writeProtect = c.protect ? 1 : 0;
        const auto before = ConverterOf(d, 1).points;
        EXPECT_EQ(Ask(d, c.command, c.data).responseCode, c.code) << c.what;
        EXPECT_EQ(ConverterOf(d, 1).points, before) << c.what;
    }
    // A model outside this family answers 163 with kNotImplemented through Ask's fallback.
    SimDevice foreign = Model("3051");
    EXPECT_EQ(Ask(foreign, kConverterRead, EncodeConverterRead({1, 0})).responseCode, kNotImplemented);
}

TEST(SimTables, CompensationSelfCompensationAndCalibrationModeAreKept) {
    // The KP510 takes the same table commands as the KT410 tests above.
    SimDevice d = Model("KP510");
    CompensationFrame w;
    w.variable = 1;
    w.type = 12;
    w.base = 5.0f;
    w.baseUnit = 12;
    w.points = {{3, -10.0f, 0.25f}};
    ASSERT_EQ(Ask(d, kCompensationWrite, EncodeCompensation(w)).responseCode, 0);
    // The read of type 12 from index 2 returns two points; the second is the written point 3.
    // count is always kCompensationPoints.
    Reply r = Ask(d, kCompensationRead, EncodeCompensationRead({1, 12, 2}));
    auto f = DecodeCompensation(r.data.data(), r.data.size());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->count, kCompensationPoints);
    ASSERT_EQ(f->points.size(), 2u);
    EXPECT_EQ(f->points[1], (TablePoint{3, -10.0f, 0.25f}));
    EXPECT_EQ(f->base, 5.0f);
    // Type 3 reports base 20.0 and base unit 32 whatever was written for type 12.
    r = Ask(d, kCompensationRead, EncodeCompensationRead({1, 3, 0}));
    f = DecodeCompensation(r.data.data(), r.data.size());
    EXPECT_EQ(f->base, 20.0f) << "CJ has a fixed base value";
    EXPECT_EQ(f->baseUnit, 32);

    const SelfCompensationFrame self{1, {{1, 1, 36, 1.0f}, {2, 3, 37, -2.5f}}};
    r = Ask(d, kSelfCompensation, EncodeSelfCompensation(self));
    ASSERT_EQ(r.responseCode, 0);
    EXPECT_EQ(r.data, EncodeSelfCompensation(self));
    // Self-compensation entries are kept by their first field, so at(2) finds the second entry
    // sent.
    EXPECT_EQ(d.Ext<TableState>().selfCompensation.at(2), (SelfCompensationEntry{2, 3, 37, -2.5f}));

    // 175 stores the mode, and 176 returns it encoded the same way.
    ASSERT_EQ(Ask(d, kCalibrationWrite, EncodeCalibrationMode({2, 1.5f})).responseCode, 0);
    EXPECT_EQ(Ask(d, kCalibrationRead).data, EncodeCalibrationMode({2, 1.5f}));
}

namespace {

// Packs the float's bit pattern most significant byte first. For example, 1.5f is 0x3FC00000 and
// gives 3F C0 00 00.
Bytes FloatData(float f) {
    Bytes b(4);
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (24 - 8 * i));
    return b;
}

// The loop current command 2 reports, with the current fixed at `digital` mA.
float LoopCurrentAt(SimDevice& d, float digital) {
    // Command 40 fixes the current, and command 2 then reports it. A reply shorter than 4 bytes
    // yields NAN, so every comparison fails instead of reading past the data.
    EXPECT_EQ(Ask(d, 40, FloatData(digital)).responseCode, 0);
    const Reply r = Ask(d, 2);
    EXPECT_EQ(r.responseCode, 0);
    return r.data.size() >= 4 ? hart::GetFloatBE(r.data.data()) : NAN;
}

} // namespace

// A loop-file DAC error makes the analog output (what command 2 reports, what a meter reads)
// differ from the digital value; a DAC trim at 4 mA and then at 20 mA takes it out.
TEST(SimDacError, LoopFileKeysAndTheTrimsThatRemoveThem) {
    const struct {
        const char* text;
        // An empty errorPart marks an accepted line; any other text must appear in the error.
        const char* errorPart; // empty: accepted
    } keys[] = {
        {"KP510,address=0,dacerror=0.012,dacgain=0.999", ""},
        {"KP510,address=1,dacerror=abc", "dacerror"},
        {"KP510,address=1,dacerror=2", "dacerror"},
        {"KP510,address=1,dacgain=0", "dacgain"},
        {"KP510,address=1,dacgain=nan", "dacgain"},
    };
    SimLoop loop;
    for (const auto& k : keys) {
        QString error;
        // With an empty part, contains on the next line holds for any error text. That row checks
        // acceptance only.
        EXPECT_EQ(AddDeviceFromText(loop, k.text, &error), *k.errorPart == 0) << k.text;
        EXPECT_TRUE(error.contains(QLatin1String(k.errorPart))) << k.text << ": " << error.toStdString();
    }
    // The device at address 0 is the one accepted line, with dacerror 0.012 and dacgain 0.999.
    SimDevice& d = *loop.With([](SimLoop& l) { return l.AtAddress(0); });
    const struct {
        float digital;
        float analog;
    } untrimmed[] = {{4.0f, 4.008f}, {12.0f, 12.0f}, {20.0f, 19.992f}};
    for (const auto& u : untrimmed)
        EXPECT_NEAR(LoopCurrentAt(d, u.digital), u.analog, 1e-5) << u.digital;
    // The last fixed current was 20 mA, so the meter reads the same 19.992 that command 2 gave.
    EXPECT_NEAR(loop.AnalogCurrent(), 19.992, 1e-5) << "the meter reads the analog output";

    const float at4 = LoopCurrentAt(d, 4.0f);
    // 45 takes the current measured at 4 mA. Afterwards 4 mA reads exactly 4.
    EXPECT_EQ(Ask(d, 45, FloatData(at4)).responseCode, 0);
    EXPECT_NEAR(LoopCurrentAt(d, 4.0f), 4.0f, 1e-5);
    const float at20 = LoopCurrentAt(d, 20.0f);
    // The zero trim shifts everything down 0.008, so 20 mA now reads 19.992 − 0.008 = 19.984.
    EXPECT_NEAR(at20, 19.984f, 1e-5) << "the gain error is left after the zero trim";
    // 46 with the 20 mA reading removes the remaining gain error. All three currents must then
    // match within 1e-4.
    EXPECT_EQ(Ask(d, 46, FloatData(at20)).responseCode, 0);
    for (float mA : {4.0f, 12.0f, 20.0f})
        EXPECT_NEAR(LoopCurrentAt(d, mA), mA, 1e-4) << mA;
    EXPECT_EQ(Ask(d, 40, FloatData(0.0f)).responseCode, 0);
}

// The meter in series with the loop reads the transmitter switched in by its relay; without a
// bench position, the device at address 0; nothing on the loop reads 0.
TEST(SimDacError, AnalogCurrentComesFromTheTransmitterOnTheLoop) {
    SimLoop loop;
    // An empty loop reads exactly 0.
    EXPECT_EQ(loop.AnalogCurrent(), 0.0);
    QString error;
    ASSERT_TRUE(AddDeviceFromText(loop, "KP510,position=0,dacerror=0.1", &error)) << error.toStdString();
    ASSERT_TRUE(AddDeviceFromText(loop, "KP510,position=1,dacerror=0.2", &error)) << error.toStdString();
    // Both devices are fixed at 10 mA, so only each device's dacerror separates their readings.
    loop.With([](SimLoop& l) {
        for (auto& d : l.Devices())
            d->fixedCurrent = 10.0f;
        return 0;
    });
    int on = -1;
    // The relay callback reads on by reference, so assigning on below switches the relay without
    // calling SetRelayState again.
    loop.SetRelayState([&on](int position) { return position == on; });
    EXPECT_EQ(loop.AnalogCurrent(), 0.0) << "no relay on";
    on = 1;
    // Position 1 has dacerror 0.2 and reads 10.2; position 0 has 0.1 and reads 10.1.
    EXPECT_NEAR(loop.AnalogCurrent(), 10.2, 1e-5);
    on = 0;
    EXPECT_NEAR(loop.AnalogCurrent(), 10.1, 1e-5);
}

// 182 gives the straight line through the lowest and highest counts of the reference-voltage table.
TEST(SimTables, CoefficientsFollowTheReferenceVoltageTable) {
    SimDevice d = Model("KT410");
    // Fills every point of type 1 one write at a time. Point k has count 13000 + 1000k and value 2
    // + 0.0005·count. For example, k = 0 gives count 13000 and value 8.5.
    for (int k = 0; k < kCompensationPoints; ++k) {
        CompensationFrame w;
        w.type = 1;
        w.base = 20.0f;
        w.baseUnit = 36;
        const float count = 13000.0f + 1000.0f * static_cast<float>(k);
        w.points = {{k, count, 2.0f + 0.5f * (count / 1000.0f)}};
        ASSERT_EQ(Ask(d, kCompensationWrite, EncodeCompensation(w)).responseCode, 0) << k;
    }
    // Every point lies on one line, so 182 must give intercept 2.0 and slope 0.0005.
    const Reply r = Ask(d, kCompensationCoefficients);
    ASSERT_EQ(r.responseCode, 0);
    const auto f = DecodeCoefficients(r.data.data(), r.data.size());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->head, (std::array<std::uint8_t, 4>{1, 0, 1, 241}));
    ASSERT_EQ(f->coefficients.size(), 2u);
    EXPECT_NEAR(f->coefficients[0], 2.0f, 1e-4);
    EXPECT_NEAR(f->coefficients[1], 0.0005f, 1e-8);
}
