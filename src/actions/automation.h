// Late-bound automation of another application: an object is driven by member
// names resolved at run time (get a property, set a property, call a method),
// the way a word processor's automation objects are. The program reaches the
// word processor only through this interface; tests use a recording fake.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zen::actions {

class Automation;

// A value passed to or returned by a late-bound call: nothing, a boolean, a
// 32-bit integer, a string (UTF-8) or another automation object.
class Variant {
 public:
  using Value = std::variant<std::monostate, bool, std::int32_t, std::string, std::shared_ptr<Automation>>;

  Variant() = default;
  Variant(bool b) : value_(b) {}
  Variant(std::int32_t i) : value_(i) {}
  Variant(std::string s) : value_(std::move(s)) {}
  Variant(const char* s) : value_(std::string(s)) {}
  Variant(std::shared_ptr<Automation> object) : value_(std::move(object)) {}

  bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  bool isObject() const { return std::holds_alternative<std::shared_ptr<Automation>>(value_); }

  // The value as that type; zen::Error when it holds another ("what" names the
  // member for the message).
  bool toBool(std::string_view what = {}) const;
  std::int32_t toInt(std::string_view what = {}) const;
  const std::string& toString(std::string_view what = {}) const;
  std::shared_ptr<Automation> toObject(std::string_view what = {}) const;

  // A short readable form for logs and tests: true, 3, "text", (object), (empty).
  std::string describe() const;

  const Value& value() const { return value_; }
  bool operator==(const Variant& other) const = default;

 private:
  Value value_;
};

class Automation {
 public:
  virtual ~Automation() = default;
  // Member names are resolved without regard to letter case. An unknown member,
  // an argument of the wrong kind or a call that fails raises zen::Error.
  virtual Variant get(std::string_view name) = 0;
  virtual void set(std::string_view name, const Variant& value) = 0;
  virtual Variant call(std::string_view name, const std::vector<Variant>& args = {}) = 0;

  // get(name) that must yield an object.
  std::shared_ptr<Automation> object(std::string_view name) { return get(name).toObject(name); }
};

// Member names compare like automation names: ASCII letters without regard to case.
bool sameMember(std::string_view a, std::string_view b);

// The automation object of the class named by the ProgID: a running instance
// of the application when there is one, otherwise a new one. Raises zen::Error
// when the ProgID is not registered or the application cannot be reached.
// "Word.Application" is served by LibreOffice Writer.
std::shared_ptr<Automation> GetOrCreateObject(const std::string& progId);

// How the commands obtain automation objects (GetOrCreateObject in the program).
using ObjectFactory = std::function<std::shared_ptr<Automation>(const std::string& progId)>;

}  // namespace zen::actions
