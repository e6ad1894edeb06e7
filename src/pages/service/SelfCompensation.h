#pragma once
// "Self Compensation": the mode, unit and input value of up to nine internal channels of the
// transmitter (174, two channels a frame) and the single calibration mode and value (185 / 175).
// The sheet puts the page next to a compact "Dynamic Variable" page. Every ticked row is checked
// before the first frame goes out, so a write either starts whole or not at all; the frames follow
// one another on the answers and the buttons come back however the write ends.
#include "hart/MakerCommands.h"
#include "pages/common/HartPage.h"
#include "pages/common/PropertySheet.h"

#include <array>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CSelfCompensation : public CHartPage {
    Q_OBJECT
public:
    enum : int {
        IDD = 144,
        IDC_VARIABLE = 1045,
        IDC_WRITE = 1151,
        IDC_CAL_READ = 1003,
        IDC_CAL_WRITE = 1006,
        IDC_CAL_READ_MODE = 1044,
        IDC_CAL_READ_VALUE = 1046,
        IDC_CAL_WRITE_MODE = 1047,
        IDC_CAL_WRITE_VALUE = 1048,
    };
    static constexpr int kRows = 9;
    static constexpr int kMaxFrames = 5;

    // One channel: its name, compensation type, the ids of its controls and its unit (a fixed
    // code, or a combo with a default).
    struct Row {
        const char* name;
        int type;
        std::array<int, 4> radios; // OFF, ON, Prog., Stop
        int value;
        int fixedUnit;        // 0: the row has a unit combo
        const char* unitText; // shown for a fixed unit
        int unitCombo;
        int defaultUnit;
        int use;
        const char* missing; // how the "Select a " box names the row
    };
    static const std::array<Row, kRows>& Rows();

    explicit CSelfCompensation(IPageHost& host, QWidget* parent = nullptr);

    bool IsWriting() const { return m_bWriting; }
    int FramesSent() const { return m_nFrames; }

    // "설정" and the sheet's "Apply".
    void Write();

    void OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override { return true; }
    bool OnApply() override;

protected:
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnFail(int state) override;

private:
    // The entry of a ticked row, or nothing after a box said what is missing.
    bool CollectEntries(int& variable, std::vector<hart::maker::SelfCompensationEntry>& entries);
    void SendFrame();
    void ShowAnswer();
    void ReadCalibration();
    void WriteCalibration();
    void Send(int command);
    void Finish();
    void UpdateButtons();

    QComboBox* m_variable = nullptr;
    std::array<QButtonGroup*, kRows> m_modes{};
    std::array<QLineEdit*, kRows> m_values{};
    std::array<QComboBox*, kRows> m_units{};
    std::array<QCheckBox*, kRows> m_uses{};
    QPushButton* m_write = nullptr;
    QPushButton* m_calRead = nullptr;
    QPushButton* m_calWrite = nullptr;
    QLineEdit* m_calReadMode = nullptr;
    QLineEdit* m_calReadValue = nullptr;
    QLineEdit* m_calWriteMode = nullptr;
    QLineEdit* m_calWriteValue = nullptr;

    bool m_bWriting = false;
    bool m_bBusy = false;
    int m_nVariable = 1;
    std::vector<hart::maker::SelfCompensationEntry> m_entries; // the whole write, checked
    std::size_t m_nNext = 0;     // first entry of the frame in flight
    std::size_t m_nInFrame = 0;  // entries the frame in flight carries
    int m_nFrames = 0;
    hart::maker::CalibrationMode m_calibration;
};

// The "Self Compensation" sheet: the page and "Dynamic Variable"; no OK, Cancel reads "Exit".
class CSelfComPropSheet : public CPropertySheet {
    Q_OBJECT
public:
    explicit CSelfComPropSheet(IPageHost& host, QWidget* parent = nullptr);
    CSelfCompensation& Page() const { return *m_page; }

private:
    CSelfCompensation* m_page;
};
