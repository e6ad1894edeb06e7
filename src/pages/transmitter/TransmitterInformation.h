#pragma once
// "Transmitter Information" (dialog 185): the identity of the current device. Fields from the
// link's device record and from commands 13, 12, 16 and 15; edits queue the matching write (6,
// 17, 18, 19) once the page has loaded, and "&Apply" sends them.
#include "pages/transmitter/TransmitterPage.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>

class CSpinBuddy;
class CUpperEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CTransmitterInformation : public CTransmitterPage {
    Q_OBJECT
public:
    explicit CTransmitterInformation(IPageHost& host, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool OnApply() override;
    // What the last writes did, in words.
    QString ResultText() const;

    // Members shown in the fields.
    int m_nPollingAddress = 0;
    int m_nOldPollingAddress = 0; // the device's address when command 6 went out
    QString m_strTag;
    QString m_strProductId;
    QString m_strUniqueId;
    QString m_strMessage;
    QString m_strDescriptor;
    int m_nYear = 2004;
    int m_nMonth = 1;
    int m_nDay = 1;
    quint32 m_nFinalAssembly = 0;
    int m_nUniversalRevision = 0;
    int m_nMaxPollingAddress = 15;
    int m_nDeviceRevision = 0;
    int m_nSoftwareRevision = 0;
    int m_nHardwareRevision = 0;
    int m_nRequestPreambles = 0;
    int m_nResponsePreambles = 0;

protected:
    bool PrepareRequest(int command, int& byteCount) override;
    void OnReceive(int command, int dataCount) override;
    void OnFail(int state) override;

private:
    void Build();
    // A user edit of a field: queues its write once the page has loaded.
    void Edited(int command);
    // Tag, descriptor and date: the fields of commands 13 and 18.
    std::array<QWidget*, 5> Command18Fields() const;
    // The field a command reads or writes (gets the focus when the device refuses it).
    QWidget* FieldOf(int command) const;
    // Shows the fields the answer to a command carried.
    void ShowFieldsOf(int command);
    // Polling address changes: the address asked with command 0 first, and what that found.
    bool CheckAddressFree();
    void EndProbe();
    void OnProbeAnswered();
    // After a write's answer (or refusal) the matching read shows what the device holds.
    void QueueReadBack(int write, bool refused);
    void ShowReadBack(int read);
    QString WrittenValue(int write) const;

    QLineEdit* m_pollingEdit = nullptr;
    CUpperEdit* m_tagEdit = nullptr;
    CUpperEdit* m_messageEdit = nullptr;
    CUpperEdit* m_descriptorEdit = nullptr;
    QLineEdit* m_yearEdit = nullptr;
    QLineEdit* m_monthEdit = nullptr;
    QLineEdit* m_dayEdit = nullptr;
    QLineEdit* m_finalEdit = nullptr;
    QComboBox* m_manufacturer = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_distributor = nullptr;
    QLabel* m_longTagLabel = nullptr;
    QLineEdit* m_longTagEdit = nullptr;
    std::map<int, CSpinBuddy*> m_spins; // by spin id
    bool m_bShown = false;               // the fields have been shown from an answer once
    QLabel* m_result = nullptr;
    QStringList m_resultLines;
    struct ReadBack {
        int write;
        bool refused;
        int responseCode;
    };
    std::map<int, ReadBack> m_readBacks; // by read command
    int m_nProbeAddress = -1; // asked with command 0 before command 6 goes out
    int m_nProbeReturn = -1;  // the device's own address meanwhile
    int m_nFreeAddress = -1;  // found silent; command 6 may go out to it
    bool m_bLoopPromptAfter = false;
};
