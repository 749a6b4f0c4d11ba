#include "platform/handoff.h"

#include "platform/single_instance.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace zen::platform {
namespace {

constexpr int kHeaderBytes = 12;
// A sender writes its message right after connecting; one that has not sent
// it whole by then is dropped.
constexpr std::chrono::milliseconds kReadDeadline{500};
constexpr int kSendTimeoutSeconds = 2;
// Connections taken per wake-up, so a flood cannot keep the event loop here,
// and connections read at once; more are closed as soon as they are taken.
constexpr int kMaxAcceptsPerWake = 16;
constexpr int kMaxOpenConnections = 64;

bool socketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

std::uint64_t readLe(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

void writeLe(QByteArray& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool peerIsThisUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::getuid();
}

bool isSocketFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool someoneListens(const sockaddr_un& addr) {
  int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool alive = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(probe);
  return alive;
}

}  // namespace

QByteArray encodeCopyData(const CopyData& message) {
  QByteArray out;
  out.reserve(kHeaderBytes + message.data.size());
  writeLe(out, message.kind, 8);
  writeLe(out, static_cast<std::uint32_t>(message.data.size()), 4);
  out.append(message.data);
  return out;
}

std::optional<CopyData> decodeCopyData(const QByteArray& bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  const std::uint64_t length = readLe(bytes.constData() + 8, 4);
  if (length > kMaxCopyDataBytes || static_cast<std::uint64_t>(bytes.size() - kHeaderBytes) != length)
    return std::nullopt;
  CopyData message;
  message.kind = readLe(bytes.constData(), 8);
  message.data = bytes.mid(kHeaderBytes);
  return message;
}

std::string handoffSocketPath(const std::string& windowClass) {
  if (windowClass.empty() || windowClass == "." || windowClass == ".." || windowClass.find('/') != std::string::npos)
    return {};
  const std::string dir = userRuntimeDir();
  return dir.empty() ? std::string() : dir + "/" + windowClass;
}

HandoffServer::HandoffServer(const std::string& windowClass, QObject* parent) : QObject(parent) {
  qRegisterMetaType<zen::platform::CopyData>();
  const std::string path = handoffSocketPath(windowClass);
  sockaddr_un addr;
  if (!socketAddress(path, addr)) return;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && errno == EADDRINUSE && isSocketFile(path) && !someoneListens(addr)) {
    // Left behind by an instance that died: take its place.
    ::unlink(path.c_str());
    rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0) {
    ::close(fd);
    return;
  }
  if (::listen(fd, 8) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return;
  }
  fd_ = fd;
  path_ = path;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
}

HandoffServer::~HandoffServer() {
  if (fd_ < 0) return;
  delete notifier_;
  ::close(fd_);
  ::unlink(path_.c_str());
}

// One connection being read: its bytes are gathered as they arrive, never
// waited for; the deadline ends it.
class HandoffConnection : public QObject {
 public:
  HandoffConnection(int fd, HandoffServer* server) : QObject(server), fd_(fd), server_(server) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { end(std::nullopt); });
    deadline_.start(kReadDeadline);
  }
  ~HandoffConnection() override { closeSocket(); }

 private:
  void readAvailable() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        bytes_.append(buffer, n);
        if (bytes_.size() >= kHeaderBytes) {
          const std::uint64_t length = readLe(bytes_.constData() + 8, 4);
          if (length > kMaxCopyDataBytes) return end(std::nullopt);
          const qsizetype whole = kHeaderBytes + static_cast<qsizetype>(length);
          if (bytes_.size() >= whole) return end(decodeCopyData(bytes_.left(whole)));
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more later
      return end(std::nullopt);                                        // the peer hung up early, or the socket failed
    }
  }
  void end(const std::optional<CopyData>& message) {
    if (done_) return;
    done_ = true;
    deadline_.stop();
    closeSocket();
    deleteLater();
    server_->finished(this, message);
  }
  void closeSocket() {
    if (fd_ < 0) return;
    // Called from the notifier's own signal too: it goes once that is over.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  HandoffServer* server_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer deadline_;
  QByteArray bytes_;
  bool done_ = false;
};

void HandoffServer::acceptWaiting() {
  for (int i = 0; i < kMaxAcceptsPerWake; ++i) {
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR) continue;
      break;  // nothing more waiting
    }
    if (!peerIsThisUser(conn) || open_ >= kMaxOpenConnections) {
      ::close(conn);
      continue;
    }
    ++open_;
    new HandoffConnection(conn, this);
  }
}

void HandoffServer::finished(HandoffConnection*, const std::optional<CopyData>& message) {
  --open_;
  if (message) emit received(*message);  // the handler may delete the server: nothing follows
}

bool sendCopyData(const std::string& windowClass, const CopyData& message) {
  if (static_cast<std::uint64_t>(message.data.size()) > kMaxCopyDataBytes) return false;
  sockaddr_un addr;
  if (!socketAddress(handoffSocketPath(windowClass), addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A receiver that stops reading must not hang the sender.
  timeval timeout{kSendTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && peerIsThisUser(fd);
  if (ok) {
    const QByteArray bytes = encodeCopyData(message);
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
      ssize_t n = ::send(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
      if (n > 0)
        done += n;
      else if (n < 0 && errno == EINTR)
        continue;
      else
        ok = false;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace zen::platform
