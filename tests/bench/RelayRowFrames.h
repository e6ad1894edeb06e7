#pragma once
// What the bench dialogs' tests expect on the relay bank's line, and their controls by id.
#include "bench/links/RegisterFrames.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <string>

namespace testing_support {

template <class W> W* Child(QWidget& d, int id) {
    auto* w = d.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

inline std::string RelayFrame(std::uint16_t reg, std::uint16_t value) {
    return bench::HexText(bench::RegisterFrame(bench::kWriteSingleRegister, reg, value));
}
inline const std::string kClearLow = RelayFrame(0x30, 0);
inline const std::string kClearHigh = RelayFrame(0x31, 0);
// The frame that switches one relay on (the low bank holds 0..15, the high one 16..31).
inline std::string Select(int relay) {
    return relay < 16 ? RelayFrame(0x30, 1u << relay) : RelayFrame(0x31, 1u << (relay - 16));
}

} // namespace testing_support
