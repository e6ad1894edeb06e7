#pragma once
// The record the link keeps for each polling address it has talked to.
#include <QString>
#include <array>
#include <cstdint>

class CHartDevice {
public:
    explicit CHartDevice(short pollingAddress) : m_nPollingAddress(pollingAddress) {}

    // Rebuilds the unique identifier and the long address from the identity codes. The master
    // bit is fixed now and stays with the address, whatever the master type later becomes.
    void BuildAddresses(int masterType) {
        m_UniqueId = {static_cast<std::uint8_t>(m_nManufacturerCode & 0x3F), m_nDeviceTypeCode,
                      static_cast<std::uint8_t>(m_nDeviceId >> 16), static_cast<std::uint8_t>(m_nDeviceId >> 8),
                      static_cast<std::uint8_t>(m_nDeviceId)};
        m_LongAddress = m_UniqueId;
        if (masterType == 0)
            m_LongAddress[0] |= 0x80;
    }

    short m_nPollingAddress;
    std::uint8_t m_nManufacturerCode = 0;
    std::uint8_t m_nDeviceTypeCode = 0;
    std::uint32_t m_nDeviceId = 0; // 24 bits
    std::array<std::uint8_t, 5> m_UniqueId{};
    std::array<std::uint8_t, 5> m_LongAddress{};
    QString m_strTag;
    QString m_strDescriptor;
    short m_nRequestPreambles = 5;
    short m_nResponsePreambles = 5;
    std::uint8_t m_nUniversalRevision = 0;
    std::uint8_t m_nDeviceRevision = 0;
    std::uint8_t m_nSoftwareRevision = 0;
    std::uint8_t m_nHardwareRevision = 0;
    std::uint8_t m_nFlags = 0;
    short m_nDateYear = 1900;
    short m_nDateMonth = 1;
    short m_nDateDay = 1;
    short m_nLastCommand = -1;
    short m_nCount220OneByte = 0;
    short m_nCount220FourByte = 0;
    short m_nCount212OneByte = 0;

    // HART 7 identity. From universal revision 7 on, command 0 carries an expanded device type
    // where HART 5 had the manufacturer and device type bytes (the address is still built from
    // those two bytes), and the manufacturer in a field of its own.
    // Set from a command 0 (or 11) answer of revision 7 or later that carried those fields.
    bool HasExpandedIdentity() const { return m_bExpandedIdentity; }
    bool m_bExpandedIdentity = false;
    std::uint16_t m_nExpandedDeviceType = 0;
    std::uint16_t m_nManufacturerId = 0;
    std::uint16_t m_nPrivateLabel = 0;
    std::uint8_t m_nDeviceProfile = 0;
    std::uint8_t m_nMaxDeviceVariables = 0;
    std::uint16_t m_nConfigChangeCounter = 0;
    std::uint8_t m_nExtendedStatus = 0;
    // The field device status of the last answer, and command 48's extended device status and
    // standardized status 0 of its last answer; -1 until seen.
    int m_nLastFieldStatus = -1;
    int m_nExtendedStatus48 = -1;
    int m_nStandardized0 = -1;
    // The hardware revision byte split: revision in the upper five bits, physical signalling code
    // in the lower three.
    int HardwareRevisionNumber() const { return m_nHardwareRevision >> 3; }
    int PhysicalSignallingCode() const { return m_nHardwareRevision & 0x07; }
    QString m_strLongTag; // command 20; empty until read
};
