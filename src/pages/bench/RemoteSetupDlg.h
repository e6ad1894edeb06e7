#pragma once
// "Remote Control Setup": the serial settings of the remote-controlled instrument. The dialog
// edits a copy of the choices and hands them back on "Apply"; the caller keeps them for the next
// time the command is used.
#include "pages/bench/BenchPorts.h"
#include "platform/SerialPort.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QRadioButton;

struct CRemoteSetup {
    bool multimeter = false; // "DHI" when false
    int port = 0;            // COM number; 0 for "Close"
    int baudRow = 3;         // "9600"
    int parityRow = 0;       // "NONE"
    int dataRow = 1;         // "8"
    int flowRow = 0;         // "NONE"
    int stopRow = 0;         // "1"

    // The line the rows stand for, on the device `path`. Each rate is the one its row shows.
    vmc::SerialSettings Line(const std::string& path) const;
};

class CRemoteSetupDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 279,
        IDC_DHI = 1310,
        IDC_MULTIMETER = 1311,
        IDC_PORT = 1045,
        IDC_BAUD = 1046,
        IDC_PARITY = 1047,
        IDC_DATA = 1048,
        IDC_FLOW = 1049,
        IDC_STOP = 1050,
        IDC_APPLY = 1,
        IDC_CANCEL = 2,
    };
    static constexpr int kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400};

    CRemoteSetupDlg(const CRemoteSetup& choices, std::vector<CBenchPortEntry> ports,
                    QWidget* parent = nullptr);

    const CRemoteSetup& Choices() const { return m_choices; }

    void accept() override;

private:
    void Preset(bool multimeter);
    void Show();

    CRemoteSetup m_choices;
    QRadioButton* m_dhi = nullptr;
    QRadioButton* m_multimeter = nullptr;
    QComboBox* m_port = nullptr;
    QComboBox* m_baud = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_data = nullptr;
    QComboBox* m_flow = nullptr;
    QComboBox* m_stop = nullptr;
};
