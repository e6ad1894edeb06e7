#pragma once
// "Calibration Record": the as-found and as-left points of a trim on the current device, taken
// through the link (the output set for a DAC trim, the PV, percent of range and loop current read
// at each point), the meter readings typed in by the user, and the record saved as a PDF
// certificate and a CSV table of the same numbers. "Trim..." runs the procedure's own trim window
// between the two recordings.
#include "records/PointCapture.h"

#include <QDialog>
#include <functional>

class IPageHost;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CCalibrationRecordDialog : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDC_USER = 5801,
        IDC_PROCEDURE = 5802,
        IDC_POINTS = 5803,
        IDC_TABLE = 5807,
        IDC_AS_FOUND = 5808,
        IDC_AS_LEFT = 5809,
        IDC_SAVE = 5810,
        IDC_STATUS = 5811,
        IDC_TRIM = 5812,
        IDC_EXIT = 2,
    };
    enum Column { kStage, kApplied, kPv, kPercent, kCurrent, kMeter };
    // Procedures: the DAC trim sets the loop current of each point; a sensor trim has the user
    // apply each point's pressure.
    enum Procedure { kDacTrim = 0, kSensorTrim = 1 };

    // The base name of the files to save (".pdf" and ".csv" are added); empty when cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& suggestion)>;

    CCalibrationRecordDialog(IPageHost& host, QWidget* parent = nullptr);
    ~CCalibrationRecordDialog() override;

    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    bool Busy() const { return m_capture.Busy() || m_pending > 0; }
    // The record as the table holds it now (meter readings included).
    records::CalibrationRecord Record() const;

private:
    void RecordStage(bool asFound);
    void CaptureNext();
    void Save();
    void Trim();
    void SetStatus(const QString& text);
    void UpdateButtons();
    void ShowPoints();
    void reject() override;

    IPageHost& m_host;
    records::PointCapture m_capture;
    FileChooser m_chooseFile;
    int m_address = 0;
    records::CalibrationRecord m_record;
    std::vector<double> m_todo;
    bool m_stageAsFound = true;
    int m_pending = 0;
    std::vector<records::CalibrationPoint> m_taken;

    QLineEdit* m_user = nullptr;
    QComboBox* m_procedure = nullptr;
    QLineEdit* m_points = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_asFound = nullptr;
    QPushButton* m_asLeft = nullptr;
    QPushButton* m_trim = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_exit = nullptr;
    QLabel* m_status = nullptr;
};
