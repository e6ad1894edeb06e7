/*
 * Builds the simulated command table and the small helpers that handlers share. Find first asks
 * the request-aware handlers added with AddFor, in the order they were added, and then falls back
 * to the single handler given to Add; a korvexOnly entry is skipped for a device whose IsKorvex is
 * false. Commands fills one static table by calling every group's register function on its first
 * call, so a duplicate Add throws while that table is being built.
 */
#include "sim/SimCommands.h"

#include "sim/cmd/ServiceState.h"

#include <stdexcept>
#include <string>

namespace sim {

void CommandTable::Add(int command, Handler handler, bool korvexOnly) {
    // Two groups answering one command would silently hide one of them.
    if (!m_handlers.emplace(command, Entry{std::move(handler), korvexOnly}).second)
        throw std::logic_error("simulated command " + std::to_string(command) + " registered twice");
}

void CommandTable::AddFor(int command, Accepts accepts, Handler handler, bool korvexOnly) {
    // A multimap keeps entries with equal keys in the order they were inserted, and that order is
    // the order Find tries them in.
    m_special.emplace(command, Special{std::move(accepts), Entry{std::move(handler), korvexOnly}});
}

const Handler* CommandTable::Find(int command, const SimDevice& device, const Request& request) const {
    const auto [from, to] = m_special.equal_range(command);
    for (auto it = from; it != to; ++it) {
        const Special& s = it->second;
        if ((!s.entry.korvexOnly || device.IsKorvex()) && s.accepts(device, request))
            return &s.entry.handler;
    }
    // No special handler accepted this request, so the handler given to Add answers, or nothing
    // does.
    return Find(command, device);
}

const Handler* CommandTable::Find(int command, const SimDevice& device) const {
    auto it = m_handlers.find(command);
    if (it == m_handlers.end())
        return nullptr;
    // The plain command exists but is the maker's own, so a foreign device finds nothing here,
    // just as it does for an unknown command.
    if (it->second.korvexOnly && !device.IsKorvex())
        return nullptr;
    return &it->second.handler;
}

const CommandTable& Commands() {
    static const CommandTable table = [] {
        CommandTable t;
        RegisterUniversalCommands(t);
        RegisterCommonPracticeCommands(t);
        RegisterIdentityCommands(t);
        RegisterUserMenuCommands(t);
        RegisterTransmitterCommands(t);
        RegisterTrimCommands(t);
        RegisterHart7Commands(t);
        RegisterServiceCommands(t);
        RegisterTableCommands(t);
        return t;
    }();
    return table;
}

bool HasBytes(const Request& r, std::size_t n) { return r.data.size() >= n; }

bool WriteProtected(const SimDevice& d) { return d.writeProtect == 1 || d.writeProtect == 241; }

// The byte count is checked before write protection, so a short request to a protected device gets
// code 5, not 7.
std::optional<Reply> WriteRefusal(const SimDevice& d, const Request& r, std::size_t bytes) {
    if (!HasBytes(r, bytes))
        return Refuse(5);
    if (WriteProtected(d))
        return Refuse(7);
    return std::nullopt;
}

} // namespace sim
