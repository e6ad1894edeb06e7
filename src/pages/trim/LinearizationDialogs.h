#pragma once
// The linearization tables of the maker's temperature transmitters: a 22-point table for a
// transmitter variable and a 10-point table for the cold junction, read and written a few points
// per frame; and the transfer-function setup that says which correction applies. The two table
// dialogs are one dialog built from a description of rows, commands and texts.
#include "pages/trim/Controls.h"
#include "pages/common/PointTable.h"
#include "pages/trim/TrimDialog.h"

#include <QColor>
#include <span>
#include <vector>

class QComboBox;
class CLinearizationPlot;
namespace res {
struct LinRowIds;
}

struct LinearizationKind {
    const char* caption;
    int resourceId;
    std::span<const res::LinRowIds> rows;
    int leftRows; // rows in the left block
    int writeCommand;
    int readCommand;
    const char* variableLabel;
    const char* transferLabel;
    const char* currentHeading;
    const char* modifiedHeading;
    const char* noVariableText;
    const char* noUnitText;
    const char* nothingToWriteText;
    bool clearFlagsOnWrite; // a written row is no longer marked changed
    QColor labelBack;
};

class CLinearizationDlg : public CTrimDialog {
    Q_OBJECT
public:
    CLinearizationDlg(IPageHost& host, const LinearizationKind& kind, QWidget* parent);
    ~CLinearizationDlg() override;

    int RowCount() const { return m_form.RowCount(); }
    bool RowModified(int row) const { return m_form.RowModified(row); }
    bool IsTracking() const { return m_form.IsTracking(); }
    bool IsBusy() const { return m_transfer.IsBusy(); }
    const std::vector<CPointRecord>& ReadList() const { return m_transfer.ReadList(); }
    const std::vector<CPointRecord>& WriteList() const { return m_transfer.WriteList(); }
    CLinearizationPlot* Plot() const { return m_wndPlot; }

protected:
    void OnInitDialog() override;
    void OnReceive(int command, int dataCount) override;
    void OnFail(int state) override;

private:
    void BuildBlock(class QGridLayout* grid, int firstRow, int lastRow);
    QLabel* ColourLabel(const QString& text);
    void OnTransferFn();
    // Builds and sends one read or write frame; false when nothing went out.
    bool SendFrame(CPointTransfer::Op op, int index, int count);
    void RefreshPlot();

    const LinearizationKind& m_kind;
    CPointTableForm m_form;
    CPointTransfer m_transfer;
    int m_nLastCommand = 0;

    QComboBox* m_wndVariable = nullptr;
    QComboBox* m_wndUnit = nullptr;
    QPushButton* m_wndRead = nullptr;
    QPushButton* m_wndWrite = nullptr;
    CLinearizationPlot* m_wndPlot = nullptr;
};

// "Transmitter Variable Linearzation": 22 points, commands 161 / 151.
class CVariableLinearizationDlg : public CLinearizationDlg {
    Q_OBJECT
public:
    explicit CVariableLinearizationDlg(IPageHost& host, QWidget* parent = nullptr);
};

// "CJ  Temperature Linearization": 10 cold-junction points, commands 183 / 173.
class CCJLinearizationDlg : public CLinearizationDlg {
    Q_OBJECT
public:
    explicit CCJLinearizationDlg(IPageHost& host, QWidget* parent = nullptr);
};

// "Transmitter Transfer FN Setup": which correction applies to a variable and to the cold
// junction: "Linearization" (0), "User Defined" (241) or "Not Used" (250). 165 reads, 155 writes.
class CTransferFnSetupDlg : public CTrimDialog {
    Q_OBJECT
public:
    CTransferFnSetupDlg(IPageHost& host, int variableRow, QWidget* parent = nullptr);

    int VariableSelection() const { return m_variable.Selected(); }
    int ColdJunctionSelection() const { return m_coldJunction.Selected(); }

    static int CodeOfRadio(int index);
    static int RadioOfCode(int code);

protected:
    void OnInitDialog() override;
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;

private:
    void Send(int command);

    int m_nVariableRow;
    QComboBox* m_wndVariable;
    trim::RadioGroup m_variable;
    trim::RadioGroup m_coldJunction;
};
