/*
 * Binds the simulated GPIB library to instruments built in this process and reads back the trace
 * of calls it writes. SetUp attaches the library to the instruments with a trace file in a
 * temporary directory, points settings at the same library, and TearDown detaches it again. Trace
 * parses the file afresh on each call, so Calls and Find show every call made up to that moment.
 */
#pragma once
// The simulated GPIB library bound to instruments in this process, with its call trace.
#include "bench/instruments/InstrumentBus.h"
#include "sim/bench/GpibInstruments.h"
#include "sim/bench/GpibSimAttach.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct TraceLine {
    long long ms = 0;
    std::string call;
    std::string outcome;
};

// An instrument that answers what the test tells it to.
class ScriptedInstrument final : public sim::SimInstrument {
public:
    std::string Identity() const override { return "SCRIPTED"; }
    // Records each message and replies with whatever answer holds at that moment, so a test can
    // change answer between calls.
    void Take(const std::string& message, std::string& out) override {
        taken.push_back(message);
        out = answer;
    }
    std::string answer;
    std::vector<std::string> taken;
};

class SimulatedGpib : public ::testing::Test {
protected:
    void SetUp() override {
        trace = dir.filePath(QStringLiteral("gpib.trace")).toStdString();
        std::string error;
        ASSERT_TRUE(sim::AttachSimulatedGpib(GPIB_SIM_PATH, &instruments, trace, &error)) << error;
        settings.gpibLibrary = GPIB_SIM_PATH;
    }
    void TearDown() override {
        std::string error;
        // Passing no instruments unbinds the library.
        sim::AttachSimulatedGpib(GPIB_SIM_PATH, nullptr, {}, &error);
    }

    std::vector<TraceLine> Trace() const {
        std::vector<TraceLine> lines;
        QFile f(QString::fromStdString(trace));
        if (!f.open(QIODevice::ReadOnly)) return lines;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QList<QByteArray> parts = raw.split('\t');
            // Only lines with exactly three tab-separated fields count; this also drops the empty
            // piece after the final newline.
            if (parts.size() == 3)
                lines.push_back({parts[0].toLongLong(), parts[1].toStdString(), parts[2].toStdString()});
        }
        return lines;
    }
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (const auto& l : Trace())
            calls.push_back(l.call);
        return calls;
    }
    // Returns the first matching call, so a later repeat of the same call is not found.
    std::optional<TraceLine> Find(const std::string& call) const {
        for (const auto& l : Trace())
            if (l.call == call) return l;
        return std::nullopt;
    }

    QTemporaryDir dir;
    std::string trace;
    sim::BenchWorld world;
    // Built on world, so it must be declared after world.
    sim::GpibInstruments instruments{world};
    bench::InstrumentSettings settings;
};

} // namespace testing_support
