/*
 * Handles the frame's loop commands and checks their preconditions before a page opens.
 * OnPageCommand looks up the id in the static PageCommands table and checks with the catalog that
 * the page exists. It then runs the entry's guard and, when the guard passes, opens the page
 * through OpenPage. OnSearch and OnPollingAddressSetting follow the same sequence: clear the found
 * and ticked devices, mark the frame as searching, lower the link's retry count, run a modal
 * dialog, then restore the configured count. The frame's link, its selected-device list and its
 * announce-address flag are the state these methods share.
 */
#include "shell/DeviceCommands.h"

#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "shell/App.h"
#include "shell/MainFrame.h"
#include "shell/PollingAddressDialog.h"
#include "shell/SearchDialog.h"
#include "shell/SearchOption.h"

#include <algorithm>
#include <vector>

using namespace res;
using Guard = CDeviceCommands::Guard;

namespace {
// Attempts per transaction while a search or the polling-address tool is running, so an address
// that does not answer costs fewer attempts than with the configured count. Both tools set the
// configured count again afterwards.
constexpr int kSearchRetryCount = 2;

void SelectADevice() { vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Select a Device!"), vmc::BoxIcon::Warning); }
} // namespace

CDeviceCommands::CDeviceCommands(CMainFrame& frame) : m_frame(frame) {}

const std::map<int, CDeviceCommands::PageCommand>& CDeviceCommands::PageCommands() {
    // A default entry means no guard and no address table. Only the three auto-calibration and
    // device-setting pages set addressTable.
    static const std::map<int, PageCommand> table = {
        {ID_LOGFILE_SETUP, {}},
        {ID_MODBUS, {}},
        {ID_TEST, {}},
        {ID_DEVICE_SETTING, {Guard::None, true}},
        {ID_AUTO_DAC_TRIM, {Guard::None, true}},
        {ID_TEST_REPORT, {}},
        {ID_AUTO_SENSOR_FULL_TRIM, {Guard::None, true}},
        {ID_INITIALIZE_TEMP, {}},
        {ID_AUTOCAL_TEMP, {Guard::None, true}},
        {ID_CHAMBER_CONTROLLER, {}},
        {ID_REMOTE_CONTROL, {}},
        {ID_TRANSMITTER_INFO, {Guard::Device}},
        {ID_TRANSMITTER_SETUP, {Guard::Device}},
        {ID_TRANSMITTER_STATUS, {Guard::Device}},
        {ID_LCD_DISPLAY_MODE, {Guard::MakerDevice}},
        {ID_COMMAND_TEST, {Guard::DeviceNoAnnounce}},
        {ID_CONFIGURATION_FILES, {Guard::Device}},
        {ID_CALIBRATION_RECORD, {Guard::Device}},
        {ID_TOTALIZE, {Guard::Totalize}},
        {ID_GWR_LEVEL, {Guard::GwrLevel}},
        {ID_FOR_DEBUG, {Guard::ForDebug}},
        {ID_REFERENCE_SETUP, {}},
        {ID_SELF_COMPENSATION, {Guard::SelfCompensation}},
        {ID_TEST_MODE, {}},
        {ID_CFG_MULT, {}},
        {ID_AUTO_ZEROING, {}},
        {ID_AUTOCAL_SETUP, {}},
        {ID_AUTOCAL_PROGRAM, {}},
        {ID_AUTOCAL_START, {Guard::AutoCalibrationStart}},
        {ID_ALL_ZERO_TRIM, {}},
        {ID_CHANGING_UNIT, {}},
        {ID_OTHERS_SETUP, {}},
        {ID_IMSI, {Guard::Imsi}},
        {ID_IMSI2, {}},
        {ID_DATA_TREND, {Guard::Trend}},
    };
    return table;
}

bool CDeviceCommands::IsAvailable(int id) const {
    const CPageCatalog& catalog = m_frame.App().Catalog();
    // Data Trend counts as available only when the catalog has both the single and the multi-drop
    // trend page, because OnTrend may open either one.
    if (id == ID_DATA_TREND)
        return catalog.Has(kPageTrendSingle) && catalog.Has(kPageTrendMulti);
    return catalog.Has(id);
}

void CDeviceCommands::OnSearch() {
    CHartComm& comm = m_frame.Comm();
    if (!comm.IsConnected()) {
        vmc::PlainBox(QStringLiteral("Can not connect to COM port!"));
        return;
    }
    // Old results are cleared before a new search, and the tree is told to drop its devices, so
    // the list and the ticks match what this search finds.
    if (comm.GetDeviceCount() > 0) {
        comm.RemoveAllDevices();
        m_frame.SelectedDevices().RemoveAll();
        vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_TREE_DEVICE, 1, 0);
    }
    m_frame.SetSearching(true);
    comm.SetRetryCount(kSearchRetryCount);
    CSearchOption* option = m_frame.SearchOptionView();
    option->RecomputeAddressList();
    {
        const auto& chosen = option->AddressList();
        // Takes the first AddressCount addresses of the option view, clamped to 1..16. For
        // example, a count of 0 still polls one address and a count of 20 polls 16. The list must
        // hold at least that many entries.
        std::vector<int> addresses(chosen.begin(), chosen.begin() + std::clamp(option->AddressCount(), 1, 16));
        // The HART 6/7 option appends the 48 addresses 16..63 after the chosen ones.
        if (m_frame.App().m_bSearchTo63)
            for (int a = 16; a <= 63; ++a)
                addresses.push_back(a);
        // The dialog sits in its own scope, so it is destroyed before the menus are updated and
        // the retry count is restored.
        CSearchDialog dlg(m_frame, addresses, &m_frame);
        dlg.exec();
    }
    // Device menus are enabled when at least one device was found.
    m_frame.EnableDeviceMenus(comm.GetDeviceCount() >= 1);
    m_frame.ResetReceiver();
    m_frame.SetSearching(false);
    comm.SetRetryCount(m_frame.ConfiguredRetryCount());
}

bool CDeviceCommands::DeviceCommand(bool announce) {
    CHartComm& comm = m_frame.Comm();
    if (!comm.IsConnected()) {
        vmc::PlainBox(QStringLiteral("This communication connection is not established!"));
        return false;
    }
    // When nothing has been found yet, the user can start a search. After that search the announce
    // flag is set, so the selected address is reported once below.
    if (comm.GetDeviceCount() == 0) {
        if (vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Would you like to Search?  "), vmc::BoxIcon::Question,
                         vmc::MB_YESNO) != vmc::IDYES)
            return false;
        OnSearch();
        if (announce)
            m_frame.SetAnnounceAddress(true);
    }
    // This check also runs after a search, because a search may find nothing or leave no device
    // ticked.
    if (m_frame.SelectedDevices().IsEmpty()) {
        SelectADevice();
        return false;
    }
    // The address is announced only once: the flag is cleared right after the message.
    if (announce && m_frame.AnnounceAddress()) {
        vmc::ShowBox(vmc::ProgramTitle(),
                     QStringLiteral("Current selected Address is No. %1   ").arg(comm.GetPollingAddress()),
                     vmc::BoxIcon::Information);
        m_frame.SetAnnounceAddress(false);
    }
    return true;
}

void CDeviceCommands::OpenPage(int key, bool addressTable) {
    CHartComm& comm = m_frame.Comm();
    // The address-table mode is on only while the page's Open call runs and is switched off once
    // that call returns.
    if (addressTable)
        comm.SetUseAddressTable(1);
    m_frame.App().Catalog().Open(key, m_frame);
    if (addressTable)
        comm.SetUseAddressTable(0);
    m_frame.ResetReceiver();
}

void CDeviceCommands::OnPageCommand(int id) {
    auto it = PageCommands().find(id);
    // Ids missing from the table and pages the catalog lacks are ignored without a message.
    if (it == PageCommands().end() || !IsAvailable(id))
        return;
    const PageCommand& cmd = it->second;
    bool open = true;
    switch (cmd.guard) {
    case Guard::None: break;
    case Guard::Device: open = DeviceCommand(true); break;
    case Guard::DeviceNoAnnounce: open = DeviceCommand(false); break;
    case Guard::MakerDevice: open = DeviceCommand(true) && CheckMakerDevice(); break;
    case Guard::Totalize: open = CheckTotalize(); break;
    case Guard::GwrLevel: open = CheckGwrLevel(); break;
    case Guard::ForDebug: open = CheckForDebug(); break;
    case Guard::SelfCompensation: open = CheckSelfCompensation(); break;
    case Guard::Imsi: open = CheckImsi(); break;
    case Guard::AutoCalibrationStart: open = CheckAutoCalibrationStart(); break;
    // Trend chooses and opens its own page, so it returns before the shared OpenPage below.
    case Guard::Trend:
        OnTrend();
        return;
    }
    if (open)
        OpenPage(id, cmd.addressTable);
}

void CDeviceCommands::OnTrend() {
    if (!DeviceCommand(true))
        return;
    CHartComm& comm = m_frame.Comm();
    CAddressList& selected = m_frame.SelectedDevices();
    int mode = 1;
    // With fewer than two ticked devices, polling address 0 gives the single trend. Otherwise the
    // first ticked address decides: above 0 gives multi-drop. For example, one device at address
    // 3, polled at 3, opens the multi-drop trend.
    if (selected.GetCount() < 2) {
        mode = comm.GetPollingAddress() == 0 ? 1 : (selected.GetAt(0) > 0 ? 2 : 1);
    } else {
        mode = 2;
        // A device at address 0 drives its loop current and cannot share a multi-drop trend.
        vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_TREE_UNCHECK, 0, 0);
    }
    if (mode == 1) {
        OpenPage(kPageTrendSingle, false);
        return;
    }
    // The polling address is saved before the multi-drop page opens and set back afterwards. The
    // status pane is then updated to show the restored address.
    const int saved = comm.GetPollingAddress();
    OpenPage(kPageTrendMulti, false);
    comm.SetPollingAddress(saved);
    m_frame.UpdatePollingPane();
}

bool CDeviceCommands::CheckTotalize() {
    if (m_frame.SelectedDevices().IsEmpty()) {
        SelectADevice();
        return false;
    }
    CHartComm& comm = m_frame.Comm();
    // Device type codes are the manufacturer's own: another maker's type 96 is not a KP510F, and
    // the totalizer commands mean something else (or nothing) to it.
    if (!CheckMakerDevice())
        return false;
    // The type code is read for the current polling address, not for the ticked list.
    if (comm.GetDeviceTypeCode(comm.GetPollingAddress()) == 96)
        return true;
    vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("This is an exclusive menu for KP-510F.   "));
    return false;
}

bool CDeviceCommands::CheckMakerDevice() {
    CHartComm& comm = m_frame.Comm();
    if (comm.IsKorvexDevice(comm.GetPollingAddress()))
        return true;
    vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("This menu is Korvex Transmitter whole aspect menus.   "));
    return false;
}

bool CDeviceCommands::CheckGwrLevel() {
    if (m_frame.SelectedDevices().IsEmpty()) {
        SelectADevice();
        return false;
    }
    CHartComm& comm = m_frame.Comm();
    const int address = comm.GetPollingAddress();
    if (!comm.IsKorvexDevice(address)) {
        vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("This menu is Korvex Transmitter whole aspect menus.   "));
        return false;
    }
    // The same maker check as CheckMakerDevice, written out here, then type 126 is required.
    if (comm.GetDeviceTypeCode(address) == 126)
        return true;
    vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("This is an exclusive menu for KL-710.   "));
    return false;
}

bool CDeviceCommands::CheckForDebug() {
    CHartComm& comm = m_frame.Comm();
    // Passes when the link reports a temperature or level device at the current polling address.
    // No connection or selection check is made here.
    if (comm.IsTemperatureOrLevelDevice(comm.GetPollingAddress()))
        return true;
    vmc::ShowBox(vmc::ProgramTitle(), QStringLiteral("Not for Temp. Transmitter"), vmc::BoxIcon::Information);
    return false;
}

bool CDeviceCommands::CheckSelfCompensation() {
    // Needs found devices and a ticked one, but does not check the connection and does not offer a
    // search, unlike DeviceCommand.
    if (m_frame.Comm().GetDeviceCount() == 0) {
        vmc::PlainBox(QStringLiteral("No Device!"));
        return false;
    }
    if (m_frame.SelectedDevices().IsEmpty()) {
        vmc::PlainBox(QStringLiteral("Selece a Device!"));
        return false;
    }
    return true;
}

bool CDeviceCommands::CheckImsi() {
    if (m_frame.Comm().GetDeviceCount() == 0) {
        vmc::PlainBox(QStringLiteral("검출된 Device가 없습니다!"));
        return false;
    }
    if (m_frame.SelectedDevices().IsEmpty()) {
        vmc::PlainBox(QStringLiteral("Device를 선택하십시오"));
        return false;
    }
    return true;
}

// Checks the connection and a ticked device, but not whether any device has been found.
bool CDeviceCommands::CheckAutoCalibrationStart() {
    if (!m_frame.Comm().IsConnected()) {
        vmc::PlainBox(QStringLiteral("This communication connection is not established!"));
        return false;
    }
    if (m_frame.SelectedDevices().IsEmpty()) {
        SelectADevice();
        return false;
    }
    return true;
}

void CDeviceCommands::OnPollingAddressSetting() {
    CHartComm& comm = m_frame.Comm();
    if (!comm.IsConnected()) {
        vmc::PlainBox(QStringLiteral("This communication connection is not established!"));
        return;
    }
    if (comm.GetDeviceCount() > 0) {
        comm.RemoveAllDevices();
        m_frame.SelectedDevices().RemoveAll();
        vmc::SendMessage(m_frame.DeviceTree(), vmc::WM_TREE_DEVICE, 1, 0);
    }
    // Unlike OnSearch, the menus are disabled before the dialog runs, and nothing here enables
    // them again afterwards.
    m_frame.EnableDeviceMenus(false);
    m_frame.SetSearching(true);
    comm.SetRetryCount(kSearchRetryCount);
    {
        CPollingAddressDlg dlg(m_frame, &m_frame);
        dlg.exec();
    }
    comm.SetRetryCount(m_frame.ConfiguredRetryCount());
    m_frame.SetSearching(false);
    m_frame.ResetReceiver();
}
