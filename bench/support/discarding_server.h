// A loopback HTTP/1.1 server for upload benches: it reads each request, throws the body
// away as it arrives (so the bench process holds no copy of it) and answers once the body
// is complete with one fixed JSON text.
#pragma once

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace benchsupport {

class DiscardingServer final : public QTcpServer {
public:
    explicit DiscardingServer(QByteArray answer)
        : _answer(std::move(answer))
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto header = std::make_shared<QByteArray>();
        auto remaining = std::make_shared<qint64>(-1);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, header, remaining]() {
            while (socket->bytesAvailable() > 0) {
                if (*remaining < 0) {
                    header->append(socket->read(4096));
                    const qsizetype end = header->indexOf("\r\n\r\n");
                    if (end < 0)
                        continue;
                    qint64 length = 0;
                    for (const QByteArray &line : header->left(end).split('\n')) {
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    }
                    *remaining = length - (header->size() - (end + 4));
                    header->clear();
                } else {
                    *remaining -= socket->read(64 * 1024).size();
                }
                if (*remaining == 0) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(_answer.size()) + "\r\n\r\n" + _answer);
                    *remaining = -1;
                }
            }
        });
    }

    QByteArray _answer;
};

// Peak resident set size of this process so far, in bytes.
inline qint64 peakRss()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// A file of size bytes, written a mebibyte at a time.
inline bool writeLargeFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(1 << 20, 'z');
    for (qint64 written = 0; written < size; written += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    return true;
}

} // namespace benchsupport
