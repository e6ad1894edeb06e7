/*
 * Carries RemoteMessage records over a per-user local socket. EndpointPath turns a title into a
 * socket path. EndpointServer listens there and turns each 20-byte little-endian record back into
 * a handler call. RemoteWindow connects on demand and writes batches encoded by Encode.
 */
#include "platform/RemoteEndpoint.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>
#include <unistd.h>

namespace vmc {
namespace {

// Record layout: msg in 4 bytes at offset 0, wParam in 8 at offset 4, lParam in 8 at offset 12.
constexpr int kRecordSize = 20;

QByteArray Encode(const std::vector<RemoteMessage>& messages) {
    // The buffer is sized up front; three messages take 60 bytes.
    QByteArray out(static_cast<int>(messages.size()) * kRecordSize, '\0');
    char* p = out.data();
    for (const auto& m : messages) {
        qToLittleEndian<quint32>(m.msg, p);
        qToLittleEndian<qint64>(m.wParam, p + 4);
        qToLittleEndian<qint64>(m.lParam, p + 12);
        p += kRecordSize;
    }
    return out;
}

} // namespace

QString EndpointPath(const QString& title) {
    // Falls back to the temporary directory when XDG_RUNTIME_DIR is unset or not writable.
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (dir.isEmpty() || !QFileInfo(dir).isWritable())
        dir = QDir::tempPath();
    QString safe = title;
    safe.replace('/', '_');
    // For title "FrameDebug", uid 1000 and dir "/run/user/1000", the path is
    // "/run/user/1000/vmc70-1000-FrameDebug"; the uid keeps users sharing a temporary directory
    // apart.
    return dir + QStringLiteral("/vmc70-%1-").arg(::getuid()) + safe;
}

EndpointServer::EndpointServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &EndpointServer::OnNewConnection);
}

EndpointServer::~EndpointServer() = default;

bool EndpointServer::Listen(const QString& title, QString* error) {
    const QString path = EndpointPath(title);
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        // A listener that answers within 200 ms is a live instance; only when none answers is the
        // old path removed.
        if (probe.waitForConnected(200)) {
            if (error)
                *error = QStringLiteral("\"%1\" is already running").arg(title);
            return false;
        }
    }
    QLocalServer::removeServer(path); // a stale socket left by a crashed program
    // The socket file is limited to the same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    return true;
}

void EndpointServer::OnNewConnection() {
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        // Each connection deletes itself on disconnect; until then it is a child of the server.
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            // A partial record stays buffered until its remaining bytes arrive; every complete
            // record is handed on in order.
            while (s->bytesAvailable() >= kRecordSize) {
                char rec[kRecordSize];
                if (s->read(rec, kRecordSize) != kRecordSize)
                    break;
                RemoteMessage m;
                m.msg = qFromLittleEndian<quint32>(rec);
                m.wParam = qFromLittleEndian<qint64>(rec + 4);
                m.lParam = qFromLittleEndian<qint64>(rec + 12);
                // Without a handler, records are read and dropped.
                if (m_handler)
                    m_handler(m);
            }
        });
    }
}

RemoteWindow::RemoteWindow(QString title) : m_title(std::move(title)) {}

RemoteWindow::~RemoteWindow() = default;

bool RemoteWindow::Find() {
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState)
        return true;
    m_socket.reset();
    const QString path = EndpointPath(m_title);
    // The file check skips a connect attempt and leaves the counter alone when nothing listens.
    if (!QFileInfo::exists(path))
        return false;
    auto s = std::make_unique<QLocalSocket>();
    ++m_nConnectAttempts;
    s->connectToServer(path);
    // On failure m_socket stays empty, so the next call tries again.
    if (!s->waitForConnected(100))
        return false;
    m_socket = std::move(s);
    return true;
}

bool RemoteWindow::Send(const std::vector<RemoteMessage>& messages) {
    if (!Find())
        return false;
    const QByteArray data = Encode(messages);
    // A short write or a failed flush drops the connection, so the next Send reconnects.
    if (m_socket->write(data) != data.size() || !m_socket->flush()) {
        m_socket.reset();
        return false;
    }
    return true;
}

} // namespace vmc
