#pragma once
// "Chamber Controller": drives the temperature chamber by hand. Choosing a port opens it (9600
// baud, even parity); "설정" sends the set-point of "온도" to the unit "Chamber ID" (at first the
// chamber number of korvex_setup.ini); "실행" runs the chamber and becomes "중지", which stops
// it; "종료" closes the port and the dialog.
#include "bench/links/SerialLink.h"

#include <QDialog>
#include <vector>

class IPageHost;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

class CChamberControlDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 318,
        IDC_EXIT = 2,
        IDC_PORT = 1001,
        IDC_STATUS = 1002,
        IDC_CHAMBER_ID = 1003,
        IDC_TEMPERATURE = 1004,
        IDC_SET = 1005,
        IDC_RUN = 1006,
        IDC_FRAME = 1007,
    };

    explicit CChamberControlDlg(IPageHost& host, QWidget* parent = nullptr);
    ~CChamberControlDlg() override;

    bench::CSerialLink& Link() { return m_link; }
    bool IsRunning() const { return m_bRunning; }

private:
    void FillPorts();
    void OnPortChosen(int index);
    void OnSet();
    void OnRun();
    // Shows the frame sent, or "Chamber ComPort Check!" when it did not go out.
    void Report(const bench::CSerialLink::Result& r);

    IPageHost& m_host;
    bench::CSerialLink m_link;
    bool m_bRunning = false;
    QComboBox* m_port = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_frame = nullptr;
    QSpinBox* m_chamberId = nullptr;
    QDoubleSpinBox* m_temperature = nullptr;
    QPushButton* m_run = nullptr;
};
