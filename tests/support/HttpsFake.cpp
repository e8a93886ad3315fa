/*
 * Runs an HTTPS server on loopback in a thread of its own, built on cpp-httplib over OpenSSL, with
 * certificates made once per process by the openssl command. Every GET, POST, PUT and DELETE goes
 * through State::serve. serve records the request under the mutex and takes the reply set for its
 * method and path, or the default. It then shapes the response by that reply's behaviour: hang,
 * stall or reset midway, drip one byte at a time, or pad. Tests set replies and read requests from
 * their own thread under the same mutex. release wakes every waiting handler, and the destructor
 * calls it before stopping the server.
 */
#include "HttpsFake.h"

#include "ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <openssl/ssl.h>
#include <stdexcept>
#include <thread>

namespace brisfold::test {

namespace {

// Relative file names in `arguments` resolve against `folder`, since the child starts there;
// standard error goes to a file whose text becomes the exception message on failure or on a 30 s
// timeout.
void openssl(const QString &folder, const QStringList &arguments)
{
    const QString errors = folder + QStringLiteral("/openssl-errors.txt");
    ChildProcess process(QStringLiteral("openssl"), arguments, {folder, {}, errors});
    if (!process.waitForFinished(std::chrono::seconds(30)) || !process.succeeded()) {
        QFile text(errors);
        text.open(QIODevice::ReadOnly);
        throw std::runtime_error("openssl failed: " + text.readAll().toStdString());
    }
}

// A CA and a server certificate for 127.0.0.1 signed by it, both on P-256 so they are quick to make.
void makeAuthority(const QString &folder, const QString &prefix)
{
    const QString ca = prefix + QStringLiteral("-ca");
    const QString server = prefix + QStringLiteral("-server");
    // -nodes leaves the keys unencrypted, so openssl asks for no passphrase, which it could not
    // read with standard input on /dev/null.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // A self-signed CA valid for 3 days, marked as an authority that may sign certificates.
    openssl(folder,
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{QStringLiteral("-keyout"), ca + QStringLiteral(".key"), QStringLiteral("-out"),
                            ca + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("3"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=Test CA ") + prefix,
                            QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                            QStringLiteral("-addext"),
                            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // The server's key and a signing request, not yet a certificate.
    openssl(folder, QStringList{QStringLiteral("req")} + ec +
                        QStringList{QStringLiteral("-keyout"), server + QStringLiteral(".key"),
                                    QStringLiteral("-out"), server + QStringLiteral(".csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    QFile ext(folder + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write server.ext");
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    ext.close();
    // -CAcreateserial creates the serial file the CA needs; the server certificate lasts 2 days,
    // within the CA's 3.
    openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     server + QStringLiteral(".csr"), QStringLiteral("-CA"), ca + QStringLiteral(".pem"),
                     QStringLiteral("-CAkey"), ca + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-out"), server + QStringLiteral(".pem"), QStringLiteral("-days"),
                     QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
}

// Made once per test process: a trusted authority and an untrusted one.
const QTemporaryDir &certificates()
{
    // Made on the first call only; if making it throws, the static is not initialized and the next
    // call tries again.
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>();
        if (!d->isValid())
            throw std::runtime_error("no temporary folder for certificates");
        makeAuthority(d->path(), QStringLiteral("trusted"));
        makeAuthority(d->path(), QStringLiteral("untrusted"));
        return d;
    }();
    return *dir;
}

QByteArray toBytes(const std::string &s)
{
    // An explicit size keeps embedded null bytes that a C-string constructor would cut off.
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::string toStd(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}

// Entries the server adds to the request's header map beside the client's own headers; record
// skips them.
bool isPseudoHeader(const std::string &name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

} // namespace

// Matches names case-insensitively and keeps every match in arrival order, so a repeated header
// yields each value.
QList<QByteArray> RecordedRequest::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const FakeHeader &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(h.second);
    }
    return values;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    const QList<QByteArray> values = headerValues(name);
    // An absent header and an empty one both give an empty array.
    return values.isEmpty() ? QByteArray() : values.first();
}

// Owned through a pointer whose address stays fixed, so the handler lambda and the server thread
// can hold it as a raw pointer.
struct HttpsFake::State
{
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;

    // Guards isReleased, replies, defaultReply and requests, which the test thread and the
    // server's handler threads share.
    mutable std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
    // Keyed by exact method and path; the query string plays no part in the match.
    std::map<std::pair<QByteArray, QByteArray>, FakeReply> replies;
    FakeReply defaultReply = FakeReply::json("{}");
    QList<RecordedRequest> requests;

    // Splits the target at the first '?', so "/orders?page=2" gives path "/orders" and query
    // "page=2". The parsing happens before locking, and the lock covers only the append and the
    // lookup. The reply is returned as a copy, so a later setReply does not change a response
    // already under way.
    FakeReply record(const httplib::Request &req)
    {
        RecordedRequest r;
        r.method = toBytes(req.method);
        const QByteArray target = toBytes(req.target);
        const qsizetype question = target.indexOf('?');
        r.path = question < 0 ? target : target.left(question);
        r.query = question < 0 ? QByteArray() : target.mid(question + 1);
        for (const auto &[name, value] : req.headers) {
            if (!isPseudoHeader(name))
                r.headers.append({toBytes(name), toBytes(value)});
        }
        r.body = toBytes(req.body);
        std::lock_guard lock(mutex);
        requests.append(r);
        const auto it = replies.find({r.method, r.path});
        return it == replies.end() ? defaultReply : it->second;
    }

    void waitForRelease()
    {
        std::unique_lock lock(mutex);
        // isReleased is never reset, so once released, every later hang or stall returns at once.
        released.wait(lock, [this] { return isReleased; });
    }

    // True when released within `interval`.
    bool releasedWithin(std::chrono::milliseconds interval)
    {
        std::unique_lock lock(mutex);
        // wait_for with a predicate returns true as soon as the fake is released and false when
        // `interval` ends first; if already released, it returns true without waiting.
        return released.wait_for(lock, interval, [this] { return isReleased; });
    }

    void serve(const httplib::Request &req, httplib::Response &res)
    {
        const FakeReply reply = record(req);
        // The request is recorded before the hang, so a test can see it while the client still
        // waits.
        if (reply.behaviour == FakeReply::Behaviour::HangBeforeReply)
            waitForRelease();
        res.status = reply.status;
        for (const FakeHeader &h : reply.headers)
            res.set_header(toStd(h.first), toStd(h.second));
        const std::string body = toStd(reply.body);
        if (reply.behaviour == FakeReply::Behaviour::StallMidBody ||
            reply.behaviour == FakeReply::Behaviour::ResetMidBody) {
            const bool stall = reply.behaviour == FakeReply::Behaviour::StallMidBody;
            // Declares the full length but writes only half on the first call (5 of 10 bytes),
            // then returns false on the next, so the connection ends short of its Content-Length.
            // A stall first waits for release. body is captured by value because the provider runs
            // after serve returns.
            res.set_content_provider(body.size(), toStd(reply.contentType),
                                     [this, body, stall](size_t offset, size_t, httplib::DataSink &sink) {
                                         if (offset == 0) {
                                             sink.write(body.data(), body.size() / 2);
                                             return true;
                                         }
                                         if (stall)
                                             waitForRelease();
                                         return false; // drops the connection with the body unfinished
                                     });
            return;
        }
        if (reply.behaviour == FakeReply::Behaviour::Drip) {
            const auto interval = reply.dripInterval;
            res.set_content_provider(body.size(), toStd(reply.contentType),
                                     [this, body, interval](size_t offset, size_t, httplib::DataSink &sink) {
                                         // One byte per call. Before each byte after the first, it
                                         // waits up to `interval`, and it drops the connection if
                                         // released meanwhile. A 4-byte body at 100 ms therefore
                                         // takes about 300 ms.
                                         if (offset > 0 && releasedWithin(interval))
                                             return false;
                                         return sink.write(body.data() + offset, 1);
                                     });
            return;
        }
        // Holds back the body's last byte and puts `padding` spaces before it, so "{}" with
        // padding 3 goes out as "{   }", 5 bytes.
        if (reply.padding > 0 && !body.empty()) {
            const size_t padding = size_t(reply.padding);
            const size_t total = body.size() + padding;
            res.set_content_provider(
                total, toStd(reply.contentType),
                [body, padding, total](size_t offset, size_t length, httplib::DataSink &sink) {
                    const size_t head = body.size() - 1;
                    // Each call sends at most 64 KiB and never past the total.
                    const size_t end = std::min(total, offset + std::min<size_t>(length, 64 * 1024));
                    std::string chunk;
                    chunk.reserve(end - offset);
                    // Walks three regions in order: the body without its last byte, the spaces,
                    // then that last byte.
                    for (size_t at = offset; at < end;) {
                        if (at < head) {
                            const size_t n = std::min(head, end) - at;
                            chunk.append(body, at, n);
                            at += n;
                        } else if (at < head + padding) {
                            const size_t n = std::min(head + padding, end) - at;
                            chunk.append(n, ' ');
                            at += n;
                        } else {
                            chunk.push_back(body.back());
                            ++at;
                        }
                    }
                    return sink.write(chunk.data(), chunk.size());
                });
            return;
        }
        // With no body and no content type, the response carries only its status and headers.
        if (!reply.body.isEmpty() || !reply.contentType.isEmpty())
            res.set_content(body, toStd(reply.contentType));
    }
};

HttpsFake::HttpsFake()
    : HttpsFake(Options{})
{}

HttpsFake::HttpsFake(Options options)
    : state_(std::make_unique<State>())
{
    const QString folder = certificates().path();
    const QString prefix =
        options.untrustedCertificate ? QStringLiteral("untrusted") : QStringLiteral("trusted");
    const std::string cert =
        (folder + QLatin1Char('/') + prefix + QStringLiteral("-server.pem")).toStdString();
    const std::string key =
        (folder + QLatin1Char('/') + prefix + QStringLiteral("-server.key")).toStdString();
    const bool tls13Only = options.tls13Only;

    // Loads the chosen certificate chain and key into the TLS context; returning false leaves the
    // server invalid, which the next check turns into an exception. tls13Only refuses any client
    // offering only older versions.
    state_->server = std::make_unique<httplib::SSLServer>([cert, key, tls13Only](SSL_CTX &ctx) {
        if (SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
            return false;
        if (tls13Only)
            SSL_CTX_set_min_proto_version(&ctx, TLS1_3_VERSION);
        return true;
    });
    if (!state_->server->is_valid())
        throw std::runtime_error("the HTTPS fake could not load its certificate");
    // Idle kept-alive connections close after 1 second.
    state_->server->set_keep_alive_timeout(1);
    // The raw pointer stays valid for the server's life because State owns the server.
    State *state = state_.get();
    auto handler = [state](const httplib::Request &req, httplib::Response &res) { state->serve(req, res); };
    // ".*" matches every path, so all four methods reach serve.
    state_->server->Get(".*", handler);
    state_->server->Post(".*", handler);
    state_->server->Put(".*", handler);
    state_->server->Delete(".*", handler);
    // Small replies go out at once instead of waiting for the client's delayed acknowledgement.
    state_->server->set_tcp_nodelay(true);
    // Listens on loopback only, on a port the system picks.
    state_->port = state_->server->bind_to_any_port("127.0.0.1");
    if (state_->port <= 0)
        throw std::runtime_error("the HTTPS fake found no free port");
    // Spins until the server thread is listening, so a request made right after construction finds
    // it ready.
    state_->thread = std::thread([state] { state->server->listen_after_bind(); });
    while (!state_->server->is_running())
        std::this_thread::yield();
}

HttpsFake::~HttpsFake()
{
    // Releases first so handlers blocked in a hang or stall can return; otherwise stop and join
    // could wait on them.
    release();
    state_->server->stop();
    state_->thread.join();
}

QString HttpsFake::caFile()
{
    // Only the trusted CA is handed out; a fake built with untrustedCertificate is signed by the
    // other CA, so a client that trusts this file rejects it.
    return certificates().path() + QStringLiteral("/trusted-ca.pem");
}

QString HttpsFake::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(state_->port);
}

int HttpsFake::port() const
{
    return state_->port;
}

void HttpsFake::setReply(const QByteArray &method, const QByteArray &path, const FakeReply &reply)
{
    std::lock_guard lock(state_->mutex);
    // Replaces any earlier reply for the same method and path.
    state_->replies[{method, path}] = reply;
}

void HttpsFake::setDefaultReply(const FakeReply &reply)
{
    std::lock_guard lock(state_->mutex);
    state_->defaultReply = reply;
}

QList<RecordedRequest> HttpsFake::requests() const
{
    // A list of its own, not one sharing the server's: Qt decides whether to grow a list in place
    // by a relaxed look at its reference count, which the thread sanitizer cannot tell from a race
    // between the caller's copy and the server's next append.
    std::lock_guard lock(state_->mutex);
    return QList<RecordedRequest>(state_->requests.cbegin(), state_->requests.cend());
}

RecordedRequest HttpsFake::lastRequest() const
{
    std::lock_guard lock(state_->mutex);
    if (state_->requests.isEmpty()) {
        // Marks the test failed without stopping it, and gives an empty request to read.
        ADD_FAILURE() << "the HTTPS fake received no request";
        return {};
    }
    return state_->requests.last();
}

void HttpsFake::release()
{
    {
        std::lock_guard lock(state_->mutex);
        // The flag is set under the lock so waiters cannot miss it; notify_all then runs after
        // unlocking.
        state_->isReleased = true;
    }
    state_->released.notify_all();
}

} // namespace brisfold::test
