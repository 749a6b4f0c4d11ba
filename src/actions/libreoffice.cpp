#include "actions/libreoffice.h"

#include "platform/errors.h"
#include "platform/paths.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

namespace zen::actions {
namespace {

QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }

[[noreturn]] void unknownMember(std::string_view object, std::string_view name) {
  throw Error(std::string(object) + " に " + std::string(name) + " というメンバーはありません");
}

void expectArgs(std::string_view name, const std::vector<Variant>& args, std::size_t count) {
  if (args.size() != count)
    throw Error(std::string(name) + " の引数の数が正しくありません (" + std::to_string(count) + " 個が必要です)");
}

}  // namespace

std::filesystem::path libreOfficeHelperScript() { return platform::privateDir() / "word_automation.py"; }

// The helper process and what the objects share: one request line out, one
// reply line back, both JSON. Arguments travel inside the JSON, never through
// a shell.
struct LibreOfficeAutomation::Bridge {
  QProcess process;
  int callTimeoutMs = 0;
  bool started = false;
  bool visible = false;

  // Find settings, kept for the life of the application object as the word
  // processor keeps them between uses of Selection.Find.
  std::string findText;
  bool matchCase = false, matchByte = false, matchWholeWord = false, matchFuzzy = false, matchWildcards = false;

  explicit Bridge(const LibreOfficeOptions& options) : callTimeoutMs(options.callTimeoutMs) {
    const std::filesystem::path script = options.script.empty() ? libreOfficeHelperScript() : options.script;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(script, ec))
      throw Error(script.string() + " が見つかりません (LibreOffice を操作できません)");
    const std::string pipe = options.pipeName.empty() ? "zenbrix-word-" + std::to_string(::getuid()) : options.pipeName;
    QStringList args{qs(script.string()), QStringLiteral("--pipe"), qs(pipe)};
    if (options.headless) args << QStringLiteral("--headless");
    if (!options.profile.empty()) args << QStringLiteral("--profile") << qs(options.profile.string());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(qs(options.python), args);
    if (!process.waitForStarted(30000))
      throw Error(options.python + " を起動できません (" + process.errorString().toStdString() + ")");
    // The helper's first line tells whether it reached LibreOffice.
    const QJsonObject hello = readReply(options.attachTimeoutMs);
    started = hello.value(QStringLiteral("started")).toBool();
  }

  ~Bridge() {
    process.closeWriteChannel();  // the helper ends at the end of its input
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }

  [[noreturn]] void helperFailed(const std::string& what) {
    std::string text = "LibreOffice を操作できません: " + what;
    const QString detail = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (!detail.isEmpty()) text += " (" + detail.split(QLatin1Char('\n')).last().toStdString() + ")";
    throw Error(text);
  }

  QJsonObject readReply(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine()) {
      if (process.state() == QProcess::NotRunning) helperFailed("補助プログラムが終了しました");
      if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())) && deadline.hasExpired())
        helperFailed("応答がありません");
    }
    const QByteArray line = process.readLine();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) helperFailed("応答が読めません");
    QJsonObject reply = doc.object();
    if (!reply.value(QStringLiteral("ok")).toBool())
      throw Error(reply.value(QStringLiteral("error")).toString().toStdString());
    return reply;
  }

  QJsonObject request(const QJsonObject& message) {
    if (process.state() != QProcess::Running) helperFailed("補助プログラムが終了しました");
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    line.append('\n');
    if (process.write(line) != line.size()) helperFailed("補助プログラムに書き込めません");
    return readReply(callTimeoutMs);
  }
};

namespace {

using Bridge = LibreOfficeAutomation::Bridge;

class FindObject : public Automation {
 public:
  explicit FindObject(std::shared_ptr<Bridge> bridge) : b_(std::move(bridge)) {}

  Variant get(std::string_view name) override {
    if (sameMember(name, "Text")) return b_->findText;
    if (bool* flag = option(name)) return *flag;
    unknownMember("Find", name);
  }

  void set(std::string_view name, const Variant& value) override {
    if (sameMember(name, "Text")) {
      b_->findText = value.toString(name);
      return;
    }
    if (bool* flag = option(name)) {
      *flag = value.toBool(name);
      return;
    }
    unknownMember("Find", name);
  }

  Variant call(std::string_view name, const std::vector<Variant>& args) override {
    if (sameMember(name, "ClearFormatting")) {
      // The search never looks at formatting, so there is none to clear.
      expectArgs(name, args, 0);
      return {};
    }
    if (sameMember(name, "Execute")) {
      expectArgs(name, args, 0);
      const QJsonObject reply = b_->request({{"op", "execute"},
                                             {"text", qs(b_->findText)},
                                             {"matchCase", b_->matchCase},
                                             {"matchByte", b_->matchByte},
                                             {"matchWholeWord", b_->matchWholeWord},
                                             {"matchFuzzy", b_->matchFuzzy},
                                             {"matchWildcards", b_->matchWildcards}});
      return reply.value(QStringLiteral("found")).toBool();
    }
    unknownMember("Find", name);
  }

 private:
  bool* option(std::string_view name) {
    if (sameMember(name, "MatchCase")) return &b_->matchCase;
    if (sameMember(name, "MatchByte")) return &b_->matchByte;
    if (sameMember(name, "MatchWholeWord")) return &b_->matchWholeWord;
    if (sameMember(name, "MatchFuzzy")) return &b_->matchFuzzy;
    if (sameMember(name, "MatchWildcards")) return &b_->matchWildcards;
    return nullptr;
  }

  std::shared_ptr<Bridge> b_;
};

class SelectionObject : public Automation {
 public:
  explicit SelectionObject(std::shared_ptr<Bridge> bridge) : b_(std::move(bridge)) {}

  Variant get(std::string_view name) override {
    if (sameMember(name, "Find")) return std::shared_ptr<Automation>(std::make_shared<FindObject>(b_));
    const bool text = sameMember(name, "Text"), start = sameMember(name, "Start"), end = sameMember(name, "End");
    if (!text && !start && !end) unknownMember("Selection", name);
    const QJsonObject reply = b_->request({{"op", "selection"}});
    if (text) return reply.value(QStringLiteral("text")).toString().toStdString();
    return static_cast<std::int32_t>(reply.value(start ? QStringLiteral("start") : QStringLiteral("end")).toInt());
  }

  void set(std::string_view name, const Variant&) override { unknownMember("Selection", name); }

  Variant call(std::string_view name, const std::vector<Variant>& args) override {
    if (sameMember(name, "SetRange")) {
      expectArgs(name, args, 2);
      b_->request({{"op", "setRange"}, {"start", args[0].toInt(name)}, {"end", args[1].toInt(name)}});
      return {};
    }
    unknownMember("Selection", name);
  }

 private:
  std::shared_ptr<Bridge> b_;
};

class DocumentsObject : public Automation {
 public:
  explicit DocumentsObject(std::shared_ptr<Bridge> bridge) : b_(std::move(bridge)) {}

  Variant get(std::string_view name) override { unknownMember("Documents", name); }
  void set(std::string_view name, const Variant&) override { unknownMember("Documents", name); }

  Variant call(std::string_view name, const std::vector<Variant>& args) override {
    if (sameMember(name, "Open")) {
      expectArgs(name, args, 1);
      b_->request({{"op", "open"}, {"path", qs(args[0].toString(name))}});
      return {};
    }
    unknownMember("Documents", name);
  }

 private:
  std::shared_ptr<Bridge> b_;
};

}  // namespace

LibreOfficeAutomation::LibreOfficeAutomation(const LibreOfficeOptions& options)
    : bridge_(std::make_shared<Bridge>(options)) {}

LibreOfficeAutomation::~LibreOfficeAutomation() = default;

bool LibreOfficeAutomation::startedLibreOffice() const { return bridge_->started; }

Variant LibreOfficeAutomation::get(std::string_view name) {
  if (sameMember(name, "Documents")) return std::shared_ptr<Automation>(std::make_shared<DocumentsObject>(bridge_));
  if (sameMember(name, "Selection")) return std::shared_ptr<Automation>(std::make_shared<SelectionObject>(bridge_));
  if (sameMember(name, "Visible")) return bridge_->visible;
  unknownMember("Application", name);
}

void LibreOfficeAutomation::set(std::string_view name, const Variant& value) {
  if (!sameMember(name, "Visible")) unknownMember("Application", name);
  const bool visible = value.toBool(name);
  bridge_->request({{"op", "visible"}, {"value", visible}});
  bridge_->visible = visible;
}

Variant LibreOfficeAutomation::call(std::string_view name, const std::vector<Variant>& args) {
  if (sameMember(name, "Quit")) {
    expectArgs(name, args, 0);
    bridge_->request({{"op", "quit"}});
    return {};
  }
  unknownMember("Application", name);
}

}  // namespace zen::actions
