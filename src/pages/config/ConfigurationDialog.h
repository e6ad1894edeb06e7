#pragma once
// "Configuration Files": a source configuration (read from a device on the loop or opened from a
// file) beside a target device, the settings side by side with the differences marked; the
// source saved to a file; the source cloned onto the target after a preview of what changes, and
// read back. The reading and writing is ConfigExchange's; this window only shows it.
#include "config/ConfigExchange.h"

#include <QDialog>
#include <functional>
#include <optional>

class IPageHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class CConfigurationDialog : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDC_SOURCE_DEVICE = 5701,
        IDC_READ_SOURCE = 5702,
        IDC_OPEN_FILE = 5703,
        IDC_SAVE_SOURCE = 5704,
        IDC_TARGET_DEVICE = 5705,
        IDC_COMPARE = 5706,
        IDC_CLONE = 5707,
        IDC_TABLE = 5708,
        IDC_DIFFERENCES_ONLY = 5709,
        IDC_STATUS = 5710,
        IDC_SOURCE_TEXT = 5711,
        IDC_EXIT = 2,
    };
    // Asks for a file to save to (save) or to open; empty when the user cancelled.
    using FileChooser = std::function<QString(QWidget* parent, bool save, const QString& suggestion)>;

    CConfigurationDialog(IPageHost& host, QWidget* parent = nullptr);
    ~CConfigurationDialog() override;

    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    const std::optional<config::Configuration>& Source() const { return m_source; }
    const std::optional<config::Configuration>& Target() const { return m_target; }
    bool Busy() const { return m_exchange.Busy(); }

private:
    void ReadSource();
    void OpenFile();
    void SaveSource();
    void Compare();
    void Clone();
    void ShowTable();
    void SetStatus(const QString& text);
    void UpdateButtons();
    int SelectedAddress(const QComboBox* box) const;
    QString DeviceText(int address) const;
    void reject() override;

    IPageHost& m_host;
    config::ConfigExchange m_exchange;
    FileChooser m_chooseFile;
    std::optional<config::Configuration> m_source;
    std::optional<config::Configuration> m_target;
    int m_targetAddress = -1;
    QString m_sourceText;

    QComboBox* m_sourceDevice = nullptr;
    QComboBox* m_targetDevice = nullptr;
    QPushButton* m_readSource = nullptr;
    QPushButton* m_openFile = nullptr;
    QPushButton* m_saveSource = nullptr;
    QPushButton* m_compare = nullptr;
    QPushButton* m_clone = nullptr;
    QPushButton* m_exit = nullptr;
    QCheckBox* m_differencesOnly = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_sourceLabel = nullptr;
};
