#pragma once
// "MOD Bus": a monitor for the relay PLC. It reads the 16 input registers (function 4, address 1,
// once or every "Cycle" seconds) and shows them in mA in the list and the chart, reads and sets
// the 16 outputs of a register (function 4 / function 6 at the typed address), and sends any
// request of functions 4 to 6. Answers are cut out of the line by function, byte count and CRC;
// damaged ones are dropped. While "Log" is ticked every reading of the inputs becomes a row of a
// copy of the PLC log form (time in column A, the 16 inputs in mA beside it), which is saved into
// the bench folder, under a new name, when "Log" is cleared or the dialog closes.
#include "bench/links/ModbusPort.h"
#include "bench/links/RegisterFrames.h"
#include "platform/MessageTarget.h"

#include <QDialog>
#include <array>
#include <memory>

namespace vmc {
class Workbook;
}

class IPageHost;
class CLineChartCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

class CModbusDlg : public QDialog, public vmc::MessageTarget {
    Q_OBJECT
public:
    enum : int {
        IDD = 317,
        IDC_EXIT = 2,
        IDC_PORT = 1001,
        IDC_BAUD = 1002,
        IDC_STATUS = 1003,
        IDC_FUNCTION = 1004,
        IDC_ADDRESS = 1005,
        IDC_COUNT = 1006,
        IDC_SEND = 1007,
        IDC_CYCLE = 1008,
        IDC_READ = 1009,
        IDC_DO_READ = 1010,
        IDC_ALL_SELECT = 1011,
        IDC_OUTPUT_TEXT = 1012,
        IDC_LIST = 1013,
        IDC_CHART = 1014,
        IDC_LOG = 1015,
        IDC_FRAME = 1016,
        IDC_LOG_FILE = 1017,
        IDC_OUTPUT_0 = 1020, // box "0n" is 1020 + n
    };
    static constexpr int kReadTimer = 100;
    static constexpr int kBauds[] = {9600, 14400, 19200, 38400, 51200, 115200};

    explicit CModbusDlg(IPageHost& host, QWidget* parent = nullptr);
    ~CModbusDlg() override;

    vmc::LRESULT OnMessage(unsigned msg, vmc::WPARAM wParam, vmc::LPARAM lParam) override;

    bench::CModbusPort& Port() { return m_port; }
    bool IsCycling() const { return m_bCycling; }
    bool IsLogging() const { return m_log != nullptr; }
    // The workbook the log was last saved to.
    const QString& LogFile() const { return m_strLogFile; }

    void reject() override;

private:
    void FillPorts();
    void OnPortChosen(int index);
    // Sends the frame, or shows "Disconnect!!" on a closed port.
    void Send(const bench::Bytes& frame);
    void OnRead();
    void OnDoRead();
    void OnSendTyped();
    void OnOutputsChanged();
    void OnAllSelect(bool on);
    void ShowInputs();
    void ShowOutputs(std::uint16_t word);
    std::uint16_t TypedAddress() const;
    void OnLog(bool on);
    void LogInputs(const std::array<double, bench::kInputRegisterCount>& milliamps);
    // Saves the log's rows, if any, and ends the log.
    void SaveLog();

    IPageHost& m_host;
    bench::CModbusPort m_port;
    bench::CMonitorRequest m_request;
    bool m_bCycling = false;
    bool m_bShowing = false; // boxes set from an answer send nothing
    std::unique_ptr<vmc::Workbook> m_log;
    int m_nLogRow = 0;
    QString m_strLogFile;

    QComboBox* m_portList = nullptr;
    QComboBox* m_baud = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_frame = nullptr;
    QSpinBox* m_function = nullptr;
    QLineEdit* m_address = nullptr;
    QSpinBox* m_count = nullptr;
    QSpinBox* m_cycle = nullptr;
    QPushButton* m_read = nullptr;
    QCheckBox* m_allSelect = nullptr;
    std::array<QCheckBox*, 16> m_outputs{};
    QLabel* m_outputText = nullptr;
    QCheckBox* m_logBox = nullptr;
    QLabel* m_logFile = nullptr;
    QTableWidget* m_list = nullptr;
    CLineChartCtrl* m_chart = nullptr;
};
