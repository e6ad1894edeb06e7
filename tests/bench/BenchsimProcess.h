#pragma once
// benchsim as its own process for tests: started with the given options on the test time scale,
// the settings lines it prints kept, commands asked on its standard input. Ended by its own id.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace testing_support {

class BenchsimProcess {
public:
    // The GPIB socket goes under the caller's temporary folder, so runs never share one.
    BenchsimProcess(const QString& socket, const QStringList& options) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VMC70_TIME_SCALE"), QStringLiteral("0.05"));
        m_proc.setProcessEnvironment(env);
        m_proc.start(QStringLiteral(BENCHSIM_PATH), QStringList{QStringLiteral("--socket"), socket} + options);
        if (!m_proc.waitForStarted(5000)) return;
        while (m_proc.state() == QProcess::Running) {
            if (!m_proc.canReadLine() && !m_proc.waitForReadyRead(5000)) break;
            const QString line = QString::fromUtf8(m_proc.readLine());
            m_settings += line;
            if (line.contains(QStringLiteral("VMC70_BENCHSIM_SOCKET"))) break;
        }
    }
    ~BenchsimProcess() {
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000)) m_proc.kill();
    }
    BenchsimProcess(const BenchsimProcess&) = delete;
    BenchsimProcess& operator=(const BenchsimProcess&) = delete;

    const QString& Settings() const { return m_settings; }
    QString Value(const QString& key) const {
        const auto m = QRegularExpression(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                          QRegularExpression::MultilineOption)
                           .match(m_settings);
        return m.hasMatch() ? m.captured(1).trimmed() : QString();
    }
    QString PortPath(int com) const { return Value(QStringLiteral("COM%1").arg(com)); }
    // One command on standard input; its answer line (the comment lines printed after the
    // settings are passed over).
    QString Ask(const QString& command) {
        m_proc.write((command + QLatin1Char('\n')).toUtf8());
        for (;;) {
            if (!m_proc.canReadLine() && !m_proc.waitForReadyRead(5000)) return {};
            const QString line = QString::fromUtf8(m_proc.readLine()).trimmed();
            if (!line.isEmpty() && !line.startsWith(QLatin1Char(';'))) return line;
        }
    }
    // The bench's state (the "status" line), as numbers by name; -1e9 when it is not there.
    double State(const QString& name) {
        const QString s = Ask(QStringLiteral("status"));
        const auto m = QRegularExpression(QStringLiteral("\\b%1 (-?[0-9.]+)").arg(name)).match(s);
        return m.hasMatch() ? m.captured(1).toDouble() : -1e9;
    }

private:
    QProcess m_proc;
    QString m_settings;
};

} // namespace testing_support
