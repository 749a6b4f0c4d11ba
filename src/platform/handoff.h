// The keyword hand-off channel: other programs of the same user hand the main
// window a (data kind, byte block) message, as WM_COPYDATA does on Windows.
// The receiver is a Unix-domain socket named after the window class in the
// per-user private folder, read by the Qt event loop; peers of another user are
// refused.
//
// Wire format of one message: kind (uint64, little-endian), length (uint32,
// little-endian), then `length` bytes. One message per connection.
#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>

class QSocketNotifier;

namespace zen::platform {

struct CopyData {
  std::uint64_t kind = 0;  // dwData
  QByteArray data;         // the block (cbData bytes)
};

inline constexpr std::uint32_t kMaxCopyDataBytes = 1u << 20;
// The data kind a second start of the program sends (with no data): the
// running main window comes forward. Kind 1 is the keyword hand-off.
inline constexpr std::uint64_t kBringForwardKind = 0x5A42464F52574152ull;

QByteArray encodeCopyData(const CopyData& message);
// nullopt when the bytes are not exactly one well-formed message (too short,
// lying length, longer than kMaxCopyDataBytes).
std::optional<CopyData> decodeCopyData(const QByteArray& bytes);

// The socket path for a window class name.
std::string handoffSocketPath(const std::string& windowClass);

class HandoffConnection;

// Serves every connection from the event loop without ever waiting on one:
// a connection is read as its bytes arrive, and one that has not sent its
// whole message within a short deadline is dropped.
class HandoffServer : public QObject {
  Q_OBJECT
 public:
  explicit HandoffServer(const std::string& windowClass, QObject* parent = nullptr);
  ~HandoffServer() override;
  bool isListening() const { return fd_ >= 0; }

 signals:
  void received(const zen::platform::CopyData& message);

 private:
  friend class HandoffConnection;
  void acceptWaiting();
  void finished(HandoffConnection* connection, const std::optional<CopyData>& message);
  int fd_ = -1;
  int open_ = 0;  // connections being read
  std::string path_;
  QSocketNotifier* notifier_ = nullptr;
};

// Sends one message to the window class's receiver; false when no receiver
// listens or the send fails.
bool sendCopyData(const std::string& windowClass, const CopyData& message);

}  // namespace zen::platform

Q_DECLARE_METATYPE(zen::platform::CopyData)
