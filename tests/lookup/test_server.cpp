#include "lookup/test_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

#include "lookup/client.h"

namespace twtest {
namespace {

// The request whose header ends in buffer, or false while it is not complete.
bool ParseRequest(const QByteArray& buffer, ServedRequest& request) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0).toStdString();
    request.target = first.value(1).toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                lines[i].mid(colon + 1).trimmed().toStdString();
    }
    return true;
}

QByteArray Rendered(const CannedReply& reply) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " " +
                     QByteArray::fromStdString(reply.reason) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    if (reply.sendLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out + QByteArray::fromStdString(reply.body);
}

} // namespace

CannedReply AnswerFile(const std::string& name) {
    std::ifstream in(std::string(TW_SOURCE_DIR "/tests/lookup/answers/") + name, std::ios::binary);
    if (!in)
        throw std::runtime_error("no answer file " + name);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    CannedReply reply;
    reply.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    reply.body = bytes.str();
    return reply;
}

struct TestServer::Thread {
    QThread* thread = nullptr;
    QPointer<QEventLoop> loop;
};

TestServer::TestServer(Handler handler, bool tls) : m_handler(std::move(handler)), m_tls(tls) {
    lookup::EnsureCoreApplication();
    m_thread = std::make_unique<Thread>();
    std::promise<int> port;
    std::future<int> listening = port.get_future();
    Thread* t = m_thread.get();
    t->thread = QThread::create([this, t, &port] {
        std::unique_ptr<QTcpServer> listener;
        if (m_tls) {
            auto secure = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            QFile cert(QStringLiteral(TW_SOURCE_DIR "/tests/lookup/answers/self-signed.crt"));
            QFile key(QStringLiteral(TW_SOURCE_DIR "/tests/lookup/answers/self-signed.key"));
            if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
                config.setLocalCertificate(QSslCertificate(cert.readAll()));
                config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
            }
            secure->setSslConfiguration(config);
            listener = std::move(secure);
        } else {
            listener = std::make_unique<QTcpServer>();
        }
        QTcpServer& server = *listener;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            port.set_value(0);
            return;
        }
        QEventLoop loop;
        t->loop = &loop;
        QObject::connect(
            &server, &QTcpServer::pendingConnectionAvailable, &server, [this, &server] {
                while (QTcpSocket* socket = server.nextPendingConnection()) {
                    auto buffer = std::make_shared<QByteArray>();
                    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                     [this, socket, buffer] {
                                         *buffer += socket->readAll();
                                         ServedRequest request;
                                         if (buffer->isEmpty() || !ParseRequest(*buffer, request))
                                             return;
                                         buffer->clear();
                                         request.received = std::chrono::steady_clock::now();
                                         int number = 0;
                                         {
                                             const std::lock_guard<std::mutex> lock(m_mutex);
                                             number = static_cast<int>(m_requests.size());
                                             m_requests.push_back(request);
                                         }
                                         const CannedReply reply = m_handler(request, number);
                                         const QByteArray bytes = Rendered(reply);
                                         QTimer::singleShot(reply.delayMs, socket, [socket, bytes] {
                                             socket->write(bytes);
                                             socket->disconnectFromHost();
                                         });
                                     });
                    QObject::connect(socket, &QTcpSocket::disconnected, socket,
                                     &QObject::deleteLater);
                }
            });
        port.set_value(server.serverPort());
        loop.exec();
    });
    t->thread->start();
    m_port = listening.get();
    if (m_port == 0) {
        t->thread->wait();
        delete t->thread;
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    }
}

TestServer::~TestServer() {
    // The loop is there once the port was told; it ends at the next turn of the thread's events.
    QMetaObject::invokeMethod(m_thread->loop, "quit", Qt::QueuedConnection);
    m_thread->thread->wait();
    delete m_thread->thread;
}

std::vector<ServedRequest> TestServer::Requests() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int TestServer::ClosedPort() {
    lookup::EnsureCoreApplication();
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot find a free port");
    const int port = server.serverPort();
    server.close();
    return port;
}

} // namespace twtest
